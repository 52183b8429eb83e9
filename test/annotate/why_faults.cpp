// A fixture for annotate-run --why: the shapes whose reasons are easy to get
// wrong. Built as C++17 and, with copy elision turned off, as C++14. Its
// command line is the demonstrations': --list, or the names to run (all of
// them when none is given).
#include <array>
#include <cstdlib>
#include <iostream>
#include <map>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

// Declares a copy constructor, a copy assignment and a destructor: it has no
// move constructor and no move assignment, so every "move" of it is a copy.
class Counter {
public:
    Counter() : value(0) { std::cout << "Counter()\n"; }
    explicit Counter(int v) : value(v) { std::cout << "Counter(" << value << ")\n"; }
    Counter(const Counter& other) : value(other.value) { std::cout << "copy Counter\n"; }
    Counter& operator=(const Counter& other) {
        if (this == &other) {
            return *this;
        }
        value = other.value;
        std::cout << "assign Counter\n";
        return *this;
    }
    ~Counter() { std::cout << "~Counter(" << value << ")\n"; }

    // A member: annotate-run shows none of its statements.
    Counter next() const {
        Counter after(value + 1);
        return after;
    }
    Counter made() const { return Counter(value + 10); }
    int get() const { return value; }

private:
    int value;
};

// NOLINTNEXTLINE(performance-unnecessary-value-param): the copy into the parameter is the lesson
void show(Counter shown) { std::cout << shown.get() << "\n"; }

void namedResult() {
    const Counter one(1);
    show(one.next());  // next's local, copied into a temporary, then into the parameter (C++14, no elision)
}

void prvalueResult() {
    const Counter one(1);
    show(one.made());  // Counter(11) copied into the result: a prvalue, not an lvalue
}

void moveAssigned() {
    Counter a(4);
    Counter b(5);
    // NOLINTNEXTLINE(performance-move-const-arg): the copy is the lesson
    b = std::move(a);  // no move assignment operator: the copy assignment takes the xvalue
    std::cout << b.get() << "\n";
}

void lvalueAssigned() {
    const Counter a(6);
    Counter b(7);
    b = a;
    std::cout << b.get() << "\n";
}

void initialised() {
    Counter plain;                     // default-initialisation
    const Counter cast = Counter(8);   // a functional-notation cast, then copy-initialisation
    const Counter& kept = Counter(9);  // the temporary lives as long as kept
    std::cout << plain.get() << cast.get() << kept.get() << "\n";
}

// An aggregate with a reference member: a temporary bound to it lives as long as the box.
struct Box {
    const Counter& held;
};

void boxed() {
    const Box box{Counter(12)};
    std::cout << box.held.get() << "\n";
}

void libraryOwned() {
#if __cplusplus >= 201703L  // std::optional is C++17's
    std::optional<Counter> maybe;
    maybe.emplace(13);
    maybe.emplace(14);  // the optional destroys its value 13 first
    maybe.reset();
#endif
    std::map<int, Counter> nodes;
    nodes.emplace(1, 15);
    Counter left(16);
    Counter right(17);
    std::swap(left, right);  // std::swap's local copy dies in std::swap
}

void destroyedByHand() {
    alignas(Counter) unsigned char storage[sizeof(Counter)];
    Counter* placed = new (storage) Counter(18);
    placed->~Counter();  // no delete: the storage is the array's
    const Counter* owned = new Counter(19);
    delete owned;
}

void thrower() {
    const Counter inner(20);
    throw std::runtime_error("thrown");
}

void unwound() {
    try {
        thrower();
    } catch (const std::runtime_error& error) {
        std::cout << error.what() << "\n";
    }
}

// NOLINTNEXTLINE(performance-unnecessary-value-param): the copies into the parameters are the lesson
void takeTwo(const Counter first, const Counter second) { std::cout << first.get() + second.get() << "\n"; }

void arguments() {
    const Counter left(21);
    const Counter right(22);
    takeTwo(left, right);  // g++ copies right first, clang++ left first
}

void thrownCounter() {
    try {
        // NOLINTNEXTLINE(cert-err60-cpp): the copy into the exception object is the lesson
        throw Counter(23);  // the exception object, initialised from the prvalue
    } catch (const Counter& caught) {
        std::cout << caught.get() << "\n";
    }
}

Counter stepped(const Counter& from) {
    Counter out(from.get() + 1);
    return out;  // NRVO in the C++17 build: out is the caller's temporary
}

void steps() {
    Counter x(25);
    x = stepped(x);  // the result dies at the end of this full-expression
    std::cout << x.get() << "\n";
}

void keptResults() {
    const Counter one(1);
    const Counter& made = one.made();  // the result, bound to made: it lives as long as made
    const Counter& next = one.next();
    std::cout << made.get() + next.get() << "\n";
}

Counter either(bool first) {
    Counter one(26);
    Counter two(27);
    if (first) {
        return one;  // two locals returned: neither is built in the result's place
    }
    return two;
}

// NOLINTNEXTLINE(performance-unnecessary-value-param): returning a parameter is the lesson
Counter passedOn(Counter given) {
    return given;  // a parameter: never built in the result's place
}

void noNrvo() {
    const Counter a = either(true);
    const Counter b = passedOn(a);
    std::cout << a.get() + b.get() << "\n";
}

class Wallet {
public:
    explicit Wallet(int amount) : coins(amount) {}  // coins is built by the mem-initializer
    int get() const { return coins.get(); }

private:
    Counter coins;
};

void memberBuilt() {
    const Wallet wallet(30);
    std::cout << wallet.get() << "\n";
}

// Builds its local in the result's place (the NRVO), then throws before returning it.
Counter builtThenThrown(bool fail) {
    Counter made(21);
    if (fail) {
        throw std::runtime_error("not made");
    }
    return made;
}

void unwoundResult() {
    try {
        std::cout << builtThenThrown(true).get() << "\n";  // the result: a temporary, never whole
    } catch (const std::runtime_error& error) {
        std::cout << error.what() << "\n";
    }
}

void grownFromArray() {
    // NOLINTNEXTLINE(cppcoreguidelines-avoid-c-arrays, hicpp-avoid-c-arrays, modernize-avoid-c-arrays)
    const Counter given[1] = {Counter(22)};
    std::vector<Counter> held;
    held.reserve(1);
    held.emplace_back(23);
    held.push_back(given[0]);  // grows: the new element copies given[0]; the old one is copied over
}

void captured() {
    const Counter kept(31);
    auto show = [kept]() { std::cout << kept.get() << "\n"; };  // the closure holds a copy of kept
    show();
}

struct Check {
    const char* name;
    void (*run)();
};

constexpr std::array<Check, 18> checks = {{
    {"namedResult", namedResult},
    {"prvalueResult", prvalueResult},
    {"moveAssigned", moveAssigned},
    {"lvalueAssigned", lvalueAssigned},
    {"initialised", initialised},
    {"boxed", boxed},
    {"libraryOwned", libraryOwned},
    {"destroyedByHand", destroyedByHand},
    {"unwound", unwound},
    {"arguments", arguments},
    {"thrownCounter", thrownCounter},
    {"steps", steps},
    {"keptResults", keptResults},
    {"noNrvo", noNrvo},
    {"memberBuilt", memberBuilt},
    {"captured", captured},
    {"unwoundResult", unwoundResult},
    {"grownFromArray", grownFromArray},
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
