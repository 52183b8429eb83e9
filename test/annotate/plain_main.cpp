// A fixture for annotate-run's tests: a learner's program without the
// demonstrations' --list, whose arguments it writes back, one per line,
// between brackets, so that a test sees them arrive untouched.
#include <iostream>

struct Counter {
    Counter() { std::cout << "Counter()\n"; }
    Counter(const Counter&) = delete;
    Counter& operator=(const Counter&) = delete;
    ~Counter() { std::cout << "~Counter()\n"; }
};

int main(int argc, char* argv[]) {
    Counter counter;
    for (int i = 1; i < argc; ++i) {
        std::cout << '[' << argv[i] << "]\n";
    }
    return argc == 1 ? 0 : 3;
}
