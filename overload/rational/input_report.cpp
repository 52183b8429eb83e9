#include "input_report.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <iostream>
#include <limits>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

// What the program's lines on standard error need to know, whoever writes them.
struct ErrorSide {
    std::string programName = "rational-demo";
    bool inputRefused = false;
};

ErrorSide& errorSide() {
    static ErrorSide side;
    return side;
}

// A word is shown whole up to this many characters.
constexpr std::size_t shownLength = 40;

bool isBlank(std::streambuf::int_type c) { return c == std::streambuf::traits_type::eof() || std::isspace(c) != 0; }

bool standardInputIsTerminal() {
#ifdef _WIN32
    return _isatty(_fileno(stdin)) != 0;
#else
    return isatty(STDIN_FILENO) != 0;
#endif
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

void setProgramName(const std::string& name) { errorSide().programName = name; }

const std::string& programName() { return errorSide().programName; }

bool inputWasRefused() { return errorSide().inputRefused; }

InputReport::InputReport(std::istream& stream) : in(stream), keeper(stream.rdbuf()) {
    if (&in == &std::cin && standardInputIsTerminal()) {
        std::cerr << programName() << ": type four integers: numerator, denominator, numerator, denominator"
                  << std::endl;
    }
    in.rdbuf(&keeper);
}

InputReport::~InputReport() { in.rdbuf(keeper.wrapped()); }

void InputReport::afterExtraction() {
    if (reported || !in.fail() || in.bad()) {
        return;
    }
    // The stream failed: at the end of the input, which is no fault, or in
    // a word that is not an int. Reading the rest of that word needs the
    // stream good again; afterwards it is left failed, as extraction left it.
    const std::ios_base::iostate state = in.rdstate();
    in.clear();
    const std::string word = keeper.finishWord();
    in.setstate(state);
    const WordKind kind = kindOf(word);
    if (word.empty() || kind == WordKind::fitsAnInt) {
        return;  // the input ended after a whole word, or before one
    }
    reported = true;
    errorSide().inputRefused = true;
    std::cerr << programName() << ": testStream: '" << shown(word) << "' ";
    if (kind == WordKind::outOfRange) {
        std::cerr << "is out of an int's range, " << std::numeric_limits<int>::min() << " to "
                  << std::numeric_limits<int>::max();
    } else {
        std::cerr << "is not an integer";
    }
    std::cerr << "; type four integers, such as 1 2 3 4" << std::endl;
}

std::string InputReport::WordKeeper::finishWord() {
    while (!isBlank(source->sgetc())) {
        word += traits_type::to_char_type(source->sbumpc());
    }
    return word;
}

InputReport::WordKeeper::int_type InputReport::WordKeeper::uflow() {
    const int_type c = source->sbumpc();
    if (isBlank(c)) {
        word.clear();
    } else {
        word += traits_type::to_char_type(c);
    }
    return c;
}
