// A fixture for annotate-run's tests: code that the compilers lay out away from its
// statement's: a handler's copy of the exception, the statements after a handler, the
// destructors at main's end after a handler, and a write by a traced class's member
// called through the reference a call returns.
#include <iostream>

namespace {

class Error {
public:
    explicit Error(int code) : code_(code) { std::cout << "Error(" << code_ << ")\n"; }
    Error(const Error& other) : code_(other.code_) { std::cout << "copy Error(" << code_ << ")\n"; }
    Error& operator=(const Error&) = delete;
    ~Error() { std::cout << "~Error(" << code_ << ")\n"; }

    int code() const { return code_; }

private:
    int code_;
};

class Log {
public:
    Log() { std::cout << "Log()\n"; }
    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;
    ~Log() { std::cout << "~Log()\n"; }

    void note() { std::cout << "noted\n"; }
};

Log& theLog() {
    static Log log;
    return log;
}

void rethrow() {
    try {
        throw Error(2);
    } catch (const Error&) {
        throw;
    }
}

void fail() { throw Error(5); }

// Its closing brace's code comes just before its handler's, with gcc.
void caughtAll() {
    Error first(4);
    try {
        fail();
    } catch (...) {
        std::cout << "caught all\n";
    }
    std::cout << "after\n";
}

}  // namespace

// The handlers take their exception by value, to show the copy that makes.
// NOLINTBEGIN(misc-throw-by-value-catch-by-reference,cert-err09-cpp,cert-err61-cpp)
int main() {
    Error kept(0);
    try {
        throw Error(1);
    } catch (Error e) {
        std::cout << "caught " << e.code() << "\n";
    }
    try {
        throw Error(3);
    } catch (...) {
        std::cout << "caught all\n";
    }
    try {
        rethrow();
    } catch (Error e) {
        std::cout << "caught again " << e.code() << "\n";
    }
    caughtAll();
    theLog().note();
    theLog().note();
    std::cout << "end\n";
}
// NOLINTEND(misc-throw-by-value-catch-by-reference,cert-err09-cpp,cert-err61-cpp)
