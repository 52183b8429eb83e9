// Statements sharing a line; lambdas, one making and assigning objects, one with a loop.
#include <iostream>

struct Tally {
    int count;
    explicit Tally(int c) : count(c) { std::cout << "Tally(" << count << ")\n"; }
    Tally(const Tally& other) : count(other.count) { std::cout << "copy Tally(" << count << ")\n"; }
    Tally& operator=(const Tally& other) {  // NOLINT(cert-oop54-cpp): an int copied from itself is unchanged
        count = other.count;
        std::cout << "assign Tally(" << count << ")\n";
        return *this;
    }
    ~Tally() { std::cout << "~Tally(" << count << ")\n"; }
};

int main() {
    // clang-format off
    Tally a(1); Tally b = a;
    a = b; b = Tally(3);
    for (int i = 5; i < 7; ++i) { Tally each(i); }
    if (a.count > 0) { Tally inner(9); } b = a;
    // clang-format on
    auto add = [&a](int n) {
        Tally step(n);
        a = step;
    };
    add(4);
    auto show = [&a]() { std::cout << "a is " << a.count << "\n"; };
    show();
    const int counts[] = {1, 2};
    // clang-format off
    auto sum = [&counts]() { int s = 0; for (int c : counts) { s += c; } return s; };
    // clang-format on
    std::cout << "sum " << sum() << "\n";
    std::cout << "done\n";
}
