// A fixture for annotate-run --why: the questions a learner asks about copies
// and moves ("why didn't my move constructor run?"), one check each. Its
// command line is the demonstrations': --list, or the names to run (all of
// them when none is given).
#include <array>
#include <cstdlib>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

namespace {

// Declares a copy constructor and a destructor, so it gets no implicit move
// constructor: every "move" of it is a copy.
class CopyOnly {
public:
    CopyOnly() { std::cout << "CopyOnly()\n"; }
    CopyOnly(const CopyOnly& /*other*/) { std::cout << "copy CopyOnly\n"; }
    CopyOnly& operator=(const CopyOnly&) = default;
    ~CopyOnly() { std::cout << "~CopyOnly\n"; }
};

// Its moves are the compiler's (= default); the string makes them real calls.
class Named {
public:
    explicit Named(std::string text) : name(std::move(text)) { std::cout << "Named(" << name << ")\n"; }
    Named(const Named&) = default;
    Named(Named&&) = default;
    Named& operator=(const Named&) = default;
    Named& operator=(Named&&) = default;
    ~Named() = default;

    const std::string& text() const { return name; }

private:
    std::string name;
};

// A move constructor that may throw: a growing vector copies it instead.
class ThrowingMove {
public:
    explicit ThrowingMove(int v) : value(v) { std::cout << "ThrowingMove(" << value << ")\n"; }
    ThrowingMove(const ThrowingMove& other) : value(other.value) { std::cout << "copy ThrowingMove\n"; }
    // NOLINTNEXTLINE(performance-noexcept-move-constructor,hicpp-noexcept-move): the lesson
    ThrowingMove(ThrowingMove&& other) : value(other.value) { std::cout << "move ThrowingMove\n"; }
    ThrowingMove& operator=(const ThrowingMove&) = delete;
    ThrowingMove& operator=(ThrowingMove&&) = delete;
    ~ThrowingMove() { std::cout << "~ThrowingMove\n"; }

private:
    int value;
};

// The same with a noexcept move: a growing vector moves it.
class NoexceptMove {
public:
    explicit NoexceptMove(int v) : value(v) { std::cout << "NoexceptMove(" << value << ")\n"; }
    NoexceptMove(const NoexceptMove& other) : value(other.value) { std::cout << "copy NoexceptMove\n"; }
    NoexceptMove(NoexceptMove&& other) noexcept : value(other.value) { std::cout << "move NoexceptMove\n"; }
    NoexceptMove& operator=(const NoexceptMove&) = delete;
    NoexceptMove& operator=(NoexceptMove&&) = delete;
    ~NoexceptMove() { std::cout << "~NoexceptMove\n"; }

private:
    int value;
};

void movedButCopied() {
    CopyOnly source;
    // NOLINTNEXTLINE(performance-move-const-arg): the copy is the lesson
    CopyOnly target = std::move(source);  // copies: there is no move constructor to choose
}

void defaultedMoves() {
    Named first("rose");
    Named second = std::move(first);  // the defaulted move constructor
    std::cout << second.text() << "\n";
}

Named makeConst() {
    const Named local("tulip");
    // NOLINTNEXTLINE(performance-no-automatic-move): the const local is the lesson
    return local;  // a const local: built in the result's place (NRVO) by g++ and clang++
}

void constReturned() {
    Named made = makeConst();
    std::cout << made.text() << "\n";
}

void moveOfConst() {
    const Named fixed("lily");
    // NOLINTNEXTLINE(performance-move-const-arg): the copy is the lesson
    Named copied = std::move(fixed);  // std::move of a const object gives const Named&&: the copy
    std::cout << copied.text() << "\n";
}

Named pick(bool first) {
    Named one("iris");
    Named two("daisy");
    if (first) {
        return one;  // one of two locals: no NRVO, so each return moves
    }
    return two;
}

void twoLocals() {
    Named picked = pick(true);
    std::cout << picked.text() << "\n";
}

void growingThrowing() {
    std::vector<ThrowingMove> values;
    values.emplace_back(1);
    values.emplace_back(2);  // grows: the first element is copied, its move may throw
}

void growingNoexcept() {
    std::vector<NoexceptMove> values;
    values.emplace_back(1);
    values.emplace_back(2);  // grows: the first element is moved
}

struct Check {
    const char* name;
    void (*run)();
};

constexpr std::array<Check, 7> checks = {{
    {"movedButCopied", movedButCopied},
    {"defaultedMoves", defaultedMoves},
    {"constReturned", constReturned},
    {"moveOfConst", moveOfConst},
    {"twoLocals", twoLocals},
    {"growingThrowing", growingThrowing},
    {"growingNoexcept", growingNoexcept},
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
