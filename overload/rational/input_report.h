#pragma once

#include <istream>
#include <streambuf>
#include <string>

// Standard error's side of what testStream reads from standard input. The
// transcript on standard output is the same whatever is typed: extraction
// stores what it stores. Standard error tells a person at a terminal what
// to type, and names a word that extraction could not store as an int.

// The name that begins each line on standard error: the program's own.
void setProgramName(const std::string& name);
const std::string& programName();

// True once a word of the input was reported (see InputReport).
bool inputWasRefused();

// Watches one stream while a check reads from it: it writes the hint when
// the stream is standard input at a terminal, and afterExtraction reports
// the word that made an extraction fail. Only one word is reported: after
// it, the stream stays failed, as extraction left it, and reads nothing.
class InputReport {
public:
    explicit InputReport(std::istream& stream);
    ~InputReport();
    InputReport(const InputReport&) = delete;
    InputReport& operator=(const InputReport&) = delete;
    InputReport(InputReport&&) = delete;
    InputReport& operator=(InputReport&&) = delete;

    void afterExtraction();

private:
    // Passes the stream's characters through unchanged, keeping the word
    // that the characters taken so far belong to.
    class WordKeeper : public std::streambuf {
    public:
        explicit WordKeeper(std::streambuf* wrapped) : source(wrapped) {}
        std::streambuf* wrapped() const { return source; }
        // The word taken so far and the rest of it, which this takes too.
        std::string finishWord();

    protected:
        int_type underflow() override { return source->sgetc(); }
        int_type uflow() override;

    private:
        std::streambuf* source;
        std::string word;
    };

    std::istream& in;
    WordKeeper keeper;
    bool reported = false;
};
