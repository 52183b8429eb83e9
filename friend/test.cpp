#include "test.h"

#include <algorithm>
#include <array>
#include <cctype>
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

// The program's own name, as it was started, without its folder or
// Windows' .exe.
std::string nameFrom(const char* argv0) {
    std::string name = argv0 != nullptr ? argv0 : "";
    name.erase(0, name.find_last_of("/\\") + 1);
    const std::string exe = ".exe";
    if (name.size() > exe.size() && name.compare(name.size() - exe.size(), exe.size(), exe) == 0) {
        name.erase(name.size() - exe.size());
    }
    return name.empty() ? "friend-demo" : name;
}

const Demonstration* findDemonstration(const std::string& name) {
    for (const Demonstration& demonstration : demonstrations) {
        if (name == demonstration.name) {
            return &demonstration;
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
// that starts with '-' before --, a demonstration's name for any other.
const char* suggestionFor(const std::string& word, bool optionsEnded) {
    std::vector<const char*> candidates;
    if (!optionsEnded && !word.empty() && word.front() == '-') {
        candidates.assign(longOptions.begin(), longOptions.end());
    } else {
        for (const Demonstration& demonstration : demonstrations) {
            candidates.push_back(demonstration.name);
        }
    }
    return closestTo(word, candidates);
}

void writeUsage(const std::string& name) {
    std::cout << "usage: " << name << " [--headings] [--] [DEMONSTRATION...]\n"
              << "       " << name << " --list | --help | --version\n"
              << "\n"
                 "With no DEMONSTRATION, runs them all in run order and ends with a\n"
                 "closing line. Each DEMONSTRATION named runs alone, in the order given,\n"
                 "and writes exactly its lines of the full run. After --, every word is a\n"
                 "DEMONSTRATION.\n"
                 "\n"
                 "  --headings a line '== DEMONSTRATION ==' before each demonstration's lines\n"
                 "  --list     the demonstrations in run order, with what each shows\n"
                 "  -h, --help this text\n"
                 "  --version  the program's name and version\n"
                 "\n"
                 "Exit status: 0 after the run; 1 when standard output could not be written;\n"
                 "2 for a word that is neither a demonstration nor an option (nothing runs).\n";
}

void writeList() {
    for (const Demonstration& demonstration : demonstrations) {
        std::cout << std::left << std::setw(22) << demonstration.name << demonstration.shows << '\n';
    }
}

// What the words of the command line ask for.
struct Request {
    bool help = false;
    bool list = false;
    bool version = false;
    bool headings = false;
    std::vector<const Demonstration*> named;  // in the order given; none for the full run

    bool runsDemonstrations() const { return !help && !list && !version; }
};

// Tells, on standard error, of a word that is neither an option nor a
// demonstration's name, with the demonstration or option it is close
// to, if any.
void refuse(const std::string& name, const std::string& word, bool optionsEnded) {
    std::cerr << name << ": no demonstration or option '" << word << "'";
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
        const Demonstration* demonstration = findDemonstration(word);
        if (demonstration == nullptr) {
            refuse(name, word, optionsEnded);
            return false;
        }
        request.named.push_back(demonstration);
    }
    return true;
}

// The demonstrations named, or, when none is, all of them.
std::vector<const Demonstration*> demonstrationsToRun(const Request& request) {
    if (!request.named.empty()) {
        return request.named;
    }
    std::vector<const Demonstration*> all;
    all.reserve(demonstrations.size());
    for (const Demonstration& demonstration : demonstrations) {
        all.push_back(&demonstration);
    }
    return all;
}

void run(const std::string& name, const Request& request) {
    if (request.help) {
        writeUsage(name);
    } else if (request.list) {
        writeList();
    } else if (request.version) {
        std::cout << name << " " << DEMOS_VERSION << '\n';
    } else {
        for (const Demonstration* demonstration : demonstrationsToRun(request)) {
            if (request.headings) {
                std::cout << "== " << demonstration->name << " ==\n";
            }
            demonstration->run();
        }
        if (request.named.empty()) {
            std::cout << " good job! " << std::endl;
        }
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    const std::string name = nameFrom(argc > 0 ? argv[0] : nullptr);
    Request request;
    if (!readWords(name, argc, argv, request)) {
        return usageError;
    }
    run(name, request);
    // The transcript is the program's whole result: one that could not be
    // written (standard output closed, the disk full) is not a success.
    std::cout.flush();
    if (!std::cout) {
        std::cerr << name << ": "
                  << (request.runsDemonstrations() ? "the transcript could not be written to standard output"
                                                   : "standard output could not be written")
                  << std::endl;
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}
