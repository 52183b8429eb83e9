#include "test.h"

#include <array>
#include <cstdlib>
#include <iomanip>
#include <iostream>
#include <string>
#include <vector>

#include "Flower.h"
#include "bounded_text.h"

bool theSameFlowerWithoutFriend(Flower& f1, Flower& f2) { return sameText(f1.getName(), f2.getName()); }

bool theSameFlowerWithFriend(Flower& f1, Flower& f2) { return sameText(f1.name, f2.name); }

namespace {

// Builds the same two flowers for either name comparison, and writes its verdict.
void compareTulipWithTlip(bool (*sameName)(Flower&, Flower&)) {
    Flower f1;
    f1.setName("tulip");
    f1.setPrice(10);
    Flower f2;
    f2.setName("tlip");
    f2.setPrice(5);
    if (sameName(f1, f2)) {
        std::cout << " the same flower ... " << std::endl;
    } else {
        std::cout << " different flowers ... " << std::endl;
    }
}

}  // namespace

void withoutFriend() { compareTulipWithTlip(theSameFlowerWithoutFriend); }

void withFriend() { compareTulipWithTlip(theSameFlowerWithFriend); }

void friendGlobalFunction() {
    withoutFriend();
    withFriend();
}

void friendMemberFunction() {
    Flower f;
    f.setName("daisy");
    Gardener g;
    g.changePrice(f, 100);
    std::cout << f.getPrice() << std::endl;
}

void friendClass() {
    Flower f;
    f.setName("rose");
    f.setPrice(5);
    Gardener g;
    g.changePrice(f, 100);
    std::cout << f.getName() << " " << f.getPrice() << std::endl;
}

namespace {

// One demonstration: its function's name, which selects it on the command
// line, and a few words on what it shows.
struct Demonstration {
    const char* name;
    const char* shows;
    void (*run)();
};

// In run order.
constexpr std::array<Demonstration, 3> demonstrations = {{
    {"friendGlobalFunction", "names compared through getName, then by a friend function", friendGlobalFunction},
    {"friendMemberFunction", "a Gardener member, granted access, sets a private price", friendMemberFunction},
    {"friendClass", "the same access used on a named, priced flower", friendClass},
}};

constexpr int usageError = 2;

const Demonstration* findDemonstration(const std::string& name) {
    for (const Demonstration& demonstration : demonstrations) {
        if (name == demonstration.name) {
            return &demonstration;
        }
    }
    return nullptr;
}

void writeUsage() {
    std::cout << "usage: friend-demo [DEMONSTRATION...]\n"
                 "       friend-demo --list | --help\n"
                 "\n"
                 "With no DEMONSTRATION, runs them all in run order and ends with a\n"
                 "closing line. Each DEMONSTRATION named runs alone, in the order given,\n"
                 "and writes exactly its lines of the full run.\n"
                 "\n"
                 "  --list     the demonstrations in run order, with what each shows\n"
                 "  -h, --help this text\n";
}

void writeList() {
    for (const Demonstration& demonstration : demonstrations) {
        std::cout << std::left << std::setw(22) << demonstration.name << demonstration.shows << '\n';
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    // Every word is read before anything runs, so a mistyped one writes
    // nothing to standard output.
    bool help = false;
    bool list = false;
    std::vector<const Demonstration*> named;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "--help" || word == "-h") {
            help = true;
        } else if (word == "--list") {
            list = true;
        } else if (const Demonstration* demonstration = findDemonstration(word)) {
            named.push_back(demonstration);
        } else {
            std::cerr << "friend-demo: no demonstration or option '" << word << "'; try 'friend-demo --help'\n";
            return usageError;
        }
    }

    if (help) {
        writeUsage();
    } else if (list) {
        writeList();
    } else if (named.empty()) {
        for (const Demonstration& demonstration : demonstrations) {
            demonstration.run();
        }
        std::cout << " good job! " << std::endl;
    } else {
        for (const Demonstration* demonstration : named) {
            demonstration->run();
        }
    }
    // The transcript is the program's whole result: one that could not be
    // written (standard output closed, the disk full) is not a success.
    std::cout.flush();
    if (!std::cout) {
        std::cerr << "friend-demo: the transcript could not be written to standard output" << std::endl;
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}
