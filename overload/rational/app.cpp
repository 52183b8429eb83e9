#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <iomanip>
#include <iostream>
#include <string>
#include <vector>

#include "input_report.h"
#include "tests.h"

namespace {

// Exit statuses besides EXIT_SUCCESS; EXIT_FAILURE is a transcript that
// could not be written.
constexpr int usageError = 2;
constexpr int inputRefusedStatus = 3;

// The program's own name, as it was started (a variant built from these
// sources has a name of its own), without its folder or Windows' .exe.
std::string nameFrom(const char* argv0) {
    std::string name = argv0 != nullptr ? argv0 : "";
    name.erase(0, name.find_last_of("/\\") + 1);
    const std::string exe = ".exe";
    if (name.size() > exe.size() && name.compare(name.size() - exe.size(), exe.size(), exe) == 0) {
        name.erase(name.size() - exe.size());
    }
    return name.empty() ? "rational-demo" : name;
}

const Check* findCheck(const std::string& name) {
    for (const Check& check : checks) {
        if (name == check.name) {
            return &check;
        }
    }
    return nullptr;
}

// How many letters must be changed, added or removed to turn one word into
// the other, capitals and small letters counted alike.
std::size_t distance(const std::string& from, const std::string& to) {
    std::vector<std::size_t> previous(to.size() + 1);
    std::vector<std::size_t> current(to.size() + 1);
    for (std::size_t j = 0; j <= to.size(); ++j) {
        previous[j] = j;
    }
    for (std::size_t i = 1; i <= from.size(); ++i) {
        current[0] = i;
        for (std::size_t j = 1; j <= to.size(); ++j) {
            const bool same = std::tolower(static_cast<unsigned char>(from[i - 1])) ==
                              std::tolower(static_cast<unsigned char>(to[j - 1]));
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + (same ? 0 : 1)});
        }
        std::swap(previous, current);
    }
    return previous[to.size()];
}

// The long options, which a word that starts with '-' is compared with when
// it is none of them.
constexpr std::array<const char*, 4> longOptions = {{"--headings", "--help", "--list", "--version"}};

// The candidate closest to a word that is none of them, if one is close
// enough to be what was meant; null otherwise.
const char* closestTo(const std::string& word, const std::vector<const char*>& candidates) {
    constexpr std::size_t closeEnough = 2;
    const char* closest = nullptr;
    std::size_t closestDistance = closeEnough + 1;
    for (const char* candidate : candidates) {
        const std::size_t d = distance(word, candidate);
        if (d < closestDistance) {
            closest = candidate;
            closestDistance = d;
        }
    }
    return closest;
}

// What a mistyped word was likely meant to be: a long option for a word
// that starts with '-' before --, a check's name for any other.
const char* suggestionFor(const std::string& word, bool optionsEnded) {
    std::vector<const char*> candidates;
    if (!optionsEnded && !word.empty() && word.front() == '-') {
        candidates.assign(longOptions.begin(), longOptions.end());
    } else {
        for (const Check& check : checks) {
            candidates.push_back(check.name);
        }
    }
    return closestTo(word, candidates);
}

void writeUsage(const std::string& name) {
    std::cout << "usage: " << name << " [--headings] [--] [CHECK...]\n"
              << "       " << name << " --list | --help | --version\n"
              << "\n"
                 "With no CHECK, runs every check but testSetGet, in run order. Each CHECK\n"
                 "named runs alone, in the order given, and writes exactly its lines of the\n"
                 "full run. testStream reads four integers from standard input: the\n"
                 "numerator and denominator of two fractions. After --, every word is a CHECK.\n"
                 "\n"
                 "  --headings a line '== CHECK ==' before each check's lines, to find them\n"
                 "  --list     the checks in run order, with what each shows\n"
                 "  -h, --help this text\n"
                 "  --version  the program's name and version\n"
                 "\n"
                 "Exit status: 0 after the run; 1 when standard output could not be written;\n"
                 "2 for a word that is neither a check nor an option (nothing runs); 3 when\n"
                 "testStream read a word that is not an integer, or out of an int's range\n"
                 "(the run goes on, and standard error names the word). Input that ends\n"
                 "before four integers is no error.\n";
}

void writeList() {
    for (const Check& check : checks) {
        std::cout << std::left << std::setw(21) << check.name << check.shows
                  << (check.inFullRun ? "" : " (not in the full run)") << '\n';
    }
}

// What the words of the command line ask for.
struct Request {
    bool help = false;
    bool list = false;
    bool version = false;
    bool headings = false;
    std::vector<const Check*> named;  // in the order given; none for the full run

    bool runsChecks() const { return !help && !list && !version; }
};

// Tells, on standard error, of a word that is neither an option nor a
// check's name, with the check or option it is close to, if any.
void refuse(const std::string& name, const std::string& word, bool optionsEnded) {
    std::cerr << name << ": no check or option '" << word << "'";
    if (const char* suggestion = suggestionFor(word, optionsEnded)) {
        std::cerr << "; did you mean " << suggestion << "?";
    }
    std::cerr << " (try '" << name << " --help')\n";
}

// Takes a word that is an option, and says whether it was one; after --,
// none is.
bool takeOption(const std::string& word, Request& request, bool& optionsEnded) {
    if (optionsEnded) {
        return false;
    }
    if (word == "--") {
        optionsEnded = true;
    } else if (word == "--help" || word == "-h") {
        request.help = true;
    } else if (word == "--headings") {
        request.headings = true;
    } else if (word == "--list") {
        request.list = true;
    } else if (word == "--version") {
        request.version = true;
    } else {
        return false;
    }
    return true;
}

// Reads every word before anything runs, so that a mistyped one writes
// nothing to standard output: false, once refuse has told of it.
bool readWords(const std::string& name, int argc, char* argv[], Request& request) {
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (takeOption(word, request, optionsEnded)) {
            continue;
        }
        const Check* check = findCheck(word);
        if (check == nullptr) {
            refuse(name, word, optionsEnded);
            return false;
        }
        request.named.push_back(check);
    }
    return true;
}

// The checks named, or, when none is, those of the full run.
std::vector<const Check*> checksToRun(const Request& request) {
    if (!request.named.empty()) {
        return request.named;
    }
    std::vector<const Check*> fullRun;
    for (const Check& check : checks) {
        if (check.inFullRun) {
            fullRun.push_back(&check);
        }
    }
    return fullRun;
}

void run(const std::string& name, const Request& request) {
    if (request.help) {
        writeUsage(name);
    } else if (request.list) {
        writeList();
    } else if (request.version) {
        std::cout << name << " " << DEMOS_VERSION << '\n';
    } else if (request.named.empty() && !request.headings) {
        tests();
    } else {
        for (const Check* check : checksToRun(request)) {
            if (request.headings) {
                std::cout << "== " << check->name << " ==\n";
            }
            check->run();
        }
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    const std::string name = nameFrom(argc > 0 ? argv[0] : nullptr);
    setProgramName(name);
    Request request;
    if (!readWords(name, argc, argv, request)) {
        return usageError;
    }
    watchInput(std::cin);
    run(name, request);
    // testStream is the one check that reads standard input.
    const bool inputRefused = reportRefusedInput(std::cin, "testStream");
    // The transcript is the program's whole result: one that could not be
    // written (standard output closed, the disk full) is not a success.
    std::cout.flush();
    if (!std::cout) {
        std::cerr << name << ": "
                  << (request.runsChecks() ? "the transcript could not be written to standard output"
                                           : "standard output could not be written")
                  << std::endl;
        return EXIT_FAILURE;
    }
    return inputRefused ? inputRefusedStatus : EXIT_SUCCESS;
}
