#include "input_report.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <iostream>
#include <limits>
#include <streambuf>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

// A word is shown whole up to this many characters.
constexpr std::size_t shownLength = 40;

std::string& programNameText() {
    static std::string name = "rational-demo";
    return name;
}

bool isBlank(std::streambuf::int_type c) { return c == std::streambuf::traits_type::eof() || std::isspace(c) != 0; }

bool standardInputIsTerminal() {
#ifdef _WIN32
    return _isatty(_fileno(stdin)) != 0;
#else
    return isatty(STDIN_FILENO) != 0;
#endif
}

// Passes a stream's characters through unchanged, keeping the word that the
// characters taken so far belong to. It has no buffer of its own, so every
// character taken goes through uflow.
//
// It declares no constructor and no destructor: tools/annotate-run traces
// every class of the program's sources that declares one, and this one is
// no part of what the transcript teaches.
class WordKeeper : public std::streambuf {
public:
    std::streambuf* source = nullptr;
    // Writes the hint at the first read, just before the program waits.
    bool hintAtFirstRead = false;

    // The word taken so far and the rest of it, which this takes too.
    std::string finishWord() {
        while (!isBlank(source->sgetc())) {
            word += traits_type::to_char_type(source->sbumpc());
        }
        return word;
    }

protected:
    int_type underflow() override {
        hintOnce();
        return source->sgetc();
    }

    int_type uflow() override {
        hintOnce();
        const int_type c = source->sbumpc();
        if (isBlank(c)) {
            word.clear();
        } else {
            word += traits_type::to_char_type(c);
        }
        return c;
    }

private:
    void hintOnce() {
        if (hintAtFirstRead) {
            hintAtFirstRead = false;
            // The prompt before the read has no end of line: the hint gets a line of its own.
            std::cerr << '\n'
                      << programName() << ": type four integers: numerator, denominator, numerator, denominator"
                      << std::endl;
        }
    }

    std::string word;
};

WordKeeper& keeper() {
    static WordKeeper watching;
    return watching;
}

// The word as it can be shown on one line: a long one cut short, and any
// byte that is not a printable character written as a question mark.
std::string shown(const std::string& word) {
    std::string text = word.size() > shownLength ? word.substr(0, shownLength) + "..." : word;
    for (char& c : text) {
        if (std::isprint(static_cast<unsigned char>(c)) == 0) {
            c = '?';
        }
    }
    return text;
}

// What operator>> for an int makes of a whole word: an optional sign and
// at least one digit are an integer, which fits an int or is out of range.
enum class WordKind { fitsAnInt, outOfRange, notAnInteger };

WordKind kindOf(const std::string& word) {
    std::size_t digitsFrom = (!word.empty() && (word[0] == '+' || word[0] == '-')) ? 1 : 0;
    if (word.size() == digitsFrom) {
        return WordKind::notAnInteger;
    }
    for (std::size_t i = digitsFrom; i < word.size(); ++i) {
        if (std::isdigit(static_cast<unsigned char>(word[i])) == 0) {
            return WordKind::notAnInteger;
        }
    }
    // from_chars takes a minus sign, not a plus.
    const char* first = word.data() + (word[0] == '+' ? 1 : 0);
    int value = 0;
    const std::from_chars_result result = std::from_chars(first, word.data() + word.size(), value);
    return result.ec == std::errc::result_out_of_range ? WordKind::outOfRange : WordKind::fitsAnInt;
}

}  // namespace

void setProgramName(const std::string& name) { programNameText() = name; }

const std::string& programName() { return programNameText(); }

void watchInput(std::istream& in) {
    WordKeeper& watching = keeper();
    watching.source = in.rdbuf();
    watching.hintAtFirstRead = &in == &std::cin && standardInputIsTerminal();
    in.rdbuf(&watching);
}

bool reportRefusedInput(std::istream& in, const std::string& check) {
    WordKeeper& watching = keeper();
    if (in.rdbuf() != &watching) {
        return false;
    }
    // A failed read is no fault at the end of the input, and a fault in a
    // word that is not an int. Once failed, the stream reads nothing more,
    // so the word it failed in is the one the keeper holds.
    const std::string word = in.fail() && !in.bad() ? watching.finishWord() : std::string();
    in.rdbuf(watching.source);
    const WordKind kind = kindOf(word);
    if (word.empty() || kind == WordKind::fitsAnInt) {
        return false;  // the input ended after a whole word, or before one
    }
    std::cerr << programName() << ": " << check << ": '" << shown(word) << "' ";
    if (kind == WordKind::outOfRange) {
        std::cerr << "is out of an int's range, " << std::numeric_limits<int>::min() << " to "
                  << std::numeric_limits<int>::max();
    } else {
        std::cerr << "is not an integer";
    }
    std::cerr << "; type four integers, such as 1 2 3 4" << std::endl;
    return true;
}
