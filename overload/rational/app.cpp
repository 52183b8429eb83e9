#include <cstdlib>
#include <iomanip>
#include <iostream>
#include <string>
#include <vector>

#include "tests.h"

namespace {

constexpr int usageError = 2;

const Check* findCheck(const std::string& name) {
    for (const Check& check : checks) {
        if (name == check.name) {
            return &check;
        }
    }
    return nullptr;
}

void writeUsage() {
    std::cout << "usage: rational-demo [CHECK...]\n"
                 "       rational-demo --list | --help\n"
                 "\n"
                 "With no CHECK, runs every check but testSetGet, in run order. Each CHECK\n"
                 "named runs alone, in the order given, and writes exactly its lines of the\n"
                 "full run. testStream reads four integers from standard input: the\n"
                 "numerator and denominator of two fractions.\n"
                 "\n"
                 "  --list     the checks in run order, with what each shows\n"
                 "  -h, --help this text\n";
}

void writeList() {
    for (const Check& check : checks) {
        std::cout << std::left << std::setw(21) << check.name << check.shows
                  << (check.inFullRun ? "" : " (not in the full run)") << '\n';
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    // Every word is read before anything runs, so a mistyped one writes
    // nothing to standard output.
    bool help = false;
    bool list = false;
    std::vector<const Check*> named;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "--help" || word == "-h") {
            help = true;
        } else if (word == "--list") {
            list = true;
        } else if (const Check* check = findCheck(word)) {
            named.push_back(check);
        } else {
            std::cerr << "rational-demo: no check or option '" << word << "'; try 'rational-demo --help'\n";
            return usageError;
        }
    }

    if (help) {
        writeUsage();
    } else if (list) {
        writeList();
    } else if (named.empty()) {
        tests();
    } else {
        for (const Check* check : named) {
            check->run();
        }
    }
    // The transcript is the program's whole result: one that could not be
    // written (standard output closed, the disk full) is not a success.
    std::cout.flush();
    if (!std::cout) {
        std::cerr << "rational-demo: the transcript could not be written to standard output" << std::endl;
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}
