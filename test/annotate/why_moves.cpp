// A fixture for annotate-run --why: a learner's questions of "why not a move?",
// of references left dangling, of templates and of a vector's own copies,
// moves and deaths. Built as C++17 and, with copy elision turned off, as
// C++14. Its command line is the demonstrations': --list, or the names to run
// (all of them when none is given).
#include <array>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// Copies and moves of its own, the moves noexcept: every copy of it is one
// that the code asked for.
class Item {
public:
    explicit Item(int v) : value(v) { std::cout << "Item(" << value << ")\n"; }
    Item(const Item& other) : value(other.value) { std::cout << "copy Item(" << value << ")\n"; }
    Item(Item&& other) noexcept : value(other.value) {
        other.value = 0;
        std::cout << "move Item(" << value << ")\n";
    }
    Item& operator=(const Item& other) {
        if (this == &other) {
            return *this;
        }
        value = other.value;
        std::cout << "assign Item(" << value << ")\n";
        return *this;
    }
    Item& operator=(Item&& other) noexcept {
        value = other.value;
        other.value = 0;
        std::cout << "move-assign Item(" << value << ")\n";
        return *this;
    }
    ~Item() { std::cout << "~Item(" << value << ")\n"; }

    Item operator+(const Item& other) const { return Item(value + other.value); }
    int get() const { return value; }

private:
    int value;
};

// A second class for one template's second instantiation.
class Mark {
public:
    explicit Mark(int v) : value(v) { std::cout << "Mark(" << value << ")\n"; }
    Mark(const Mark& other) = default;
    Mark& operator=(const Mark& other) = default;
    ~Mark() { std::cout << "~Mark(" << value << ")\n"; }

    Mark operator+(const Mark& other) const { return Mark(value + other.value); }
    int get() const { return value; }

private:
    int value;
};

void pushed() {
    std::vector<Item> items;
    items.reserve(4);
    Item x(1);
    items.push_back(x);             // x is an lvalue: push_back(const Item&), a copy
    items.push_back(std::move(x));  // an xvalue: push_back(Item&&), a move
    // NOLINTNEXTLINE(modernize-use-emplace): the temporary is the lesson
    items.push_back(Item(2));  // a prvalue: push_back(Item&&), a move of the temporary
    const Item kept(3);
    // NOLINTNEXTLINE(performance-move-const-arg): moving a const object is the lesson
    items.push_back(std::move(kept));  // a const rvalue: push_back(const Item&), a copy
}

Item either(bool first) {
    Item a(1);
    Item b(2);
    return first ? a : b;  // the operand is not a name: a copy, no implicit move
}

void conditional() {
    const Item got = either(true);
    std::cout << got.get() << "\n";
}

void listed() {
    const Item a(1);
    const Item b(2);
    const std::vector<Item> both{a, b};  // the list's elements are const: copied into the vector
    std::cout << both.size() << "\n";
}

void optionalAssigned() {
#if __cplusplus >= 201703L  // std::optional is C++17's
    std::optional<Item> held;
    Item x(1);
    held = x;  // empty: its value is copied from x
    held = x;  // holds a value: it is copy-assigned from x
    std::cout << held->get() << "\n";
#endif
}

void grownReference() {
    std::vector<Item> items;
    items.reserve(1);
    items.emplace_back(1);
    const Item& first = items[0];
    std::cout << first.get() << "\n";
    items.emplace_back(2);  // grows: first's element is moved into new storage, and first dangles
    std::cout << items.size() << "\n";
}

void deletedReference() {
    Item* made = new Item(3);
    const Item& seen = *made;
    std::cout << seen.get() << "\n";
    delete made;  // made and seen now dangle
    std::cout << "deleted\n";
}

const Item& pick(const Item& given) { return given; }

void returnedReference() {
    const Item& kept = pick(Item(4));  // the temporary dies at the end of the statement: kept dangles
    static_cast<void>(kept);           // named, never read: reading it is undefined behaviour
    const Item other(5);
    std::cout << other.get() << "\n";
}

// An aggregate with a reference member, bound as the aggregate is initialised.
struct Holder {
    const Item& ref;
};

void heldReference() {
    const Item* made = new Item(6);
    const Holder holder{*made};
    std::cout << holder.ref.get() << "\n";
    delete made;  // made and holder.ref now dangle
    const Item other(7);
    std::cout << other.get() << "\n";
}

void extendedReference() {
    const Holder holder{Item(9)};  // the temporary lives as long as holder: nothing dangles
    std::cout << holder.ref.get() << "\n";
    const Item other(10);
    std::cout << other.get() << "\n";
}

void pickedReference() {
    const Holder held{pick(Item(11))};  // the temporary dies at the end of the statement: held.ref dangles
    const Item other(12);
    static_cast<void>(held);  // never read: reading held.ref is undefined behaviour
    std::cout << other.get() << "\n";
}

void scopedReference() {
    const Item local(8);
    const Item& alias = local;
    std::cout << alias.get() << "\n";
}  // local and alias end together: nothing dangles

void selfPushed() {
    std::vector<Item> items;
    items.reserve(3);
    items.emplace_back(1);
    items.push_back(items.front());  // a copy of an element, put in: no growth
    items.shrink_to_fit();
    items.push_back(items.back());  // grows: the new element first, then the old ones moved
}

void erased() {
    std::vector<Item> items;
    items.reserve(3);
    items.emplace_back(1);
    items.emplace_back(2);
    items.emplace_back(3);
    items.erase(items.begin());  // moves 2 and 3 down, then destroys the last element
    items.clear();
}

template <typename T>
T twice(const T& value) {
    return value + value;
}

template <typename T>
void kept(T&& value) {
    // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): the copy is the lesson
    const Item copy = value;
    std::cout << copy.get() << "\n";
}

void templated() {
    const Item one(1);
    const Item two = twice(one);
    Item three(3);
    kept(three);
    const Item four = twice<Item>(three);  // named, not deduced
    const Mark mark(5);
    const Mark marks = twice(mark);  // twice<Mark>: its operator+ is Mark's
    std::cout << two.get() << four.get() << marks.get() << "\n";
}

struct Check {
    const char* name;
    void (*run)();
};

constexpr std::array<Check, 14> checks = {{
    {"pushed", pushed},
    {"conditional", conditional},
    {"listed", listed},
    {"optionalAssigned", optionalAssigned},
    {"grownReference", grownReference},
    {"deletedReference", deletedReference},
    {"returnedReference", returnedReference},
    {"heldReference", heldReference},
    {"extendedReference", extendedReference},
    {"pickedReference", pickedReference},
    {"scopedReference", scopedReference},
    {"selfPushed", selfPushed},
    {"erased", erased},
    {"templated", templated},
}};

}  // namespace

int main(int argc, char* argv[]) {
    if (argc == 2 && std::string(argv[1]) == "--list") {
        for (const Check& check : checks) {
            std::cout << check.name << '\n';
        }
        return EXIT_SUCCESS;
    }
    for (int i = 1; i < argc; ++i) {
        for (const Check& check : checks) {
            if (std::string(argv[i]) == check.name) {
                check.run();
            }
        }
    }
    if (argc == 1) {
        for (const Check& check : checks) {
            check.run();
        }
    }
    return EXIT_SUCCESS;
}
