// A fixture for annotate-run's tests, written as a learner would: a class of
// its own with every special member, used in the shapes of statement that a
// learner writes. Its command line is the demonstrations': --list, or the
// names to run (all of them when none is given).
#include <array>
#include <cstdlib>
#include <iostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

class Box {
public:
    explicit Box(int v) : value(v) { std::cout << "Box(" << value << ")\n"; }
    Box(const Box& other) : value(other.value) { std::cout << "copy Box(" << value << ")\n"; }
    Box(Box&& other) noexcept : value(other.value) {
        other.value = 0;
        std::cout << "move Box(" << value << ")\n";
    }
    Box& operator=(const Box& other) {
        if (this == &other) {
            return *this;
        }
        value = other.value;
        std::cout << "copy assign " << value << "\n";
        return *this;
    }
    Box& operator=(Box&& other) noexcept {
        value = other.value;
        other.value = 0;
        std::cout << "move assign " << value << "\n";
        return *this;
    }
    ~Box() { std::cout << "~Box(" << value << ")\n"; }

    int get() const { return value; }

private:
    int value;
};

void show(const Box& box) { std::cout << "value " << box.get() << "\n"; }

void specialMembers() {
    Box a(1);
    Box b(a);
    Box c(std::move(a));
    b = c;
    c = Box(4);
}

void growingVector() {
    std::vector<Box> boxes;
    // A temporary moved into the vector is what this shows; emplace_back builds in place.
    boxes.push_back(Box(1));  // NOLINT(modernize-use-emplace)
    boxes.push_back(Box(2));  // NOLINT(modernize-use-emplace)
    boxes.emplace_back(3);
}

// clang-format off
void multiLine() {
    Box a(
        5);
    show(
        a);
}
// clang-format on

// clang-format off
void oneLine() { Box x(6);
    show(x); }
// clang-format on

struct Pair {
    Box first;
    Box second;
};

void arrayAndAggregate() {
    std::array<Box, 2> arr{Box(7), Box(8)};
    Pair p{
        Box(9),
        Box(10),
    };
    show(arr[0]);
    show(p.second);
}

void staticLocal() {
    static Box kept(11);
    show(kept);
}

void exception() {
    try {
        Box inTry(12);
        throw std::runtime_error("thrown");
    } catch (const std::runtime_error& error) {
        std::cout << "caught " << error.what() << "\n";
    }
}

void pointers() {
    Box* a = new Box(13);
    delete a;
    Box* b = new Box(14);
    show(*b);
    delete b;
}

// A C array: g++ destroys its elements in a loop marked with the declaration's line.
void cArray() {
    // NOLINTNEXTLINE(modernize-avoid-c-arrays): the C array is what this shows
    Box boxes[2] = {Box(16), Box(17)};
    show(boxes[1]);
}

// A class template of the learner's: each instance is traced.
template <typename T>
class Holder {
public:
    explicit Holder(T v) : value(v) { std::cout << "Holder(" << value << ")\n"; }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;
    ~Holder() { std::cout << "~Holder(" << value << ")\n"; }

private:
    T value;
};

void classTemplate() {
    Holder<int> whole(3);
    Holder<double> half(0.5);
}

// A value that one check makes and a later one releases.
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): shared by the two checks
Box* kept = nullptr;

void keep() { kept = new Box(15); }

void release() {
    delete kept;
    kept = nullptr;
}

struct Fixture {
    const char* name;
    void (*run)();
};

constexpr std::array<Fixture, 12> fixtures = {{
    {"specialMembers", specialMembers},
    {"growingVector", growingVector},
    {"multiLine", multiLine},
    {"oneLine", oneLine},
    {"arrayAndAggregate", arrayAndAggregate},
    {"staticLocal", staticLocal},
    {"exception", exception},
    {"pointers", pointers},
    {"cArray", cArray},
    {"classTemplate", classTemplate},
    {"keep", keep},
    {"release", release},
}};

}  // namespace

int main(int argc, char* argv[]) {
    if (argc == 2 && std::string(argv[1]) == "--list") {
        for (const Fixture& fixture : fixtures) {
            std::cout << fixture.name << '\n';
        }
        return EXIT_SUCCESS;
    }
    // Each name runs in the order given, as often as it is given.
    for (int i = 1; i < argc; ++i) {
        for (const Fixture& fixture : fixtures) {
            if (std::string(argv[i]) == fixture.name) {
                fixture.run();
            }
        }
    }
    if (argc == 1) {
        for (const Fixture& fixture : fixtures) {
            fixture.run();
        }
    }
    return EXIT_SUCCESS;
}
