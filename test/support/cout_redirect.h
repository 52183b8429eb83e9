#pragma once

#include <iostream>
#include <sstream>
#include <streambuf>
#include <string>

namespace demos_test {

// Points std::cout at another stream buffer for as long as it lives, and
// puts the original back on destruction.
class CoutRedirect {
public:
    explicit CoutRedirect(std::streambuf* target) : original_(std::cout.rdbuf(target)) {}
    ~CoutRedirect() { std::cout.rdbuf(original_); }
    CoutRedirect(const CoutRedirect&) = delete;
    CoutRedirect& operator=(const CoutRedirect&) = delete;

private:
    std::streambuf* original_;
};

// Collects everything written to std::cout while it lives.
class CoutCapture {
public:
    CoutCapture() : redirect_(captured_.rdbuf()) {}

    // Everything written so far.
    std::string text() const { return captured_.str(); }

    // Everything written so far, and forgets it.
    std::string take() {
        std::string written = captured_.str();
        captured_.str("");
        return written;
    }

private:
    std::ostringstream captured_;
    CoutRedirect redirect_;
};

// A stream buffer that accepts and discards everything.
class DiscardingBuffer : public std::streambuf {
protected:
    int_type overflow(int_type ch) override { return traits_type::not_eof(ch); }
    std::streamsize xsputn(const char_type* /*s*/, std::streamsize count) override { return count; }
};

// Discards everything written to std::cout while it lives.
class CoutDiscard {
public:
    CoutDiscard() : redirect_(&sink_) {}

private:
    DiscardingBuffer sink_;
    CoutRedirect redirect_;
};

}  // namespace demos_test
