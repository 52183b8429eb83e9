// A fixture for annotate-run's tests: friend-demo never copies a flower, so
// this program does. Its command line is the demonstrations': --list, or the
// names to run (all of them when none is given).
#include <array>
#include <cstdlib>
#include <iostream>
#include <string>

#include "Flower.h"

namespace {

// The copy keeps the name it was given, whatever happens to the original's.
void copyFlower() {
    Flower original("tulip", 10);
    Flower copy(original);
    original.setName("lily");
    std::cout << copy.getName() << std::endl;
}

// Nameless flowers die without a line.
void namelessFlower() {
    Flower nameless;
    // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): the copy is what the test follows
    Flower copyOfNameless(nameless);
}

struct Fixture {
    const char* name;
    void (*run)();
};

constexpr std::array<Fixture, 2> fixtures = {{{"copyFlower", copyFlower}, {"namelessFlower", namelessFlower}}};

}  // namespace

int main(int argc, char* argv[]) {
    if (argc == 2 && std::string(argv[1]) == "--list") {
        for (const Fixture& fixture : fixtures) {
            std::cout << fixture.name << '\n';
        }
        return EXIT_SUCCESS;
    }
    for (const Fixture& fixture : fixtures) {
        bool named = argc == 1;
        for (int i = 1; i < argc; ++i) {
            named = named || std::string(argv[i]) == fixture.name;
        }
        if (named) {
            fixture.run();
        }
    }
    return EXIT_SUCCESS;
}
