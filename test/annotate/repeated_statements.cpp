// A fixture for annotate-run's tests: statements that run again and again with no other
// stop between, in a loop, in a function called twice by one statement, and after a
// recursive call returns into an older call of the same function.
#include <iostream>

namespace {

int sum(int n) {  // NOLINT(misc-no-recursion): the recursion is what the test follows
    int below = 0;
    if (n > 0) {
        below = sum(n - 1);
    }
    return below + n;
}

int depth(int n) {  // NOLINT(misc-no-recursion): and its return on a line of its own
    return n == 0 ? 0 : 1 + depth(n - 1);
}

int twice(int n) { return 2 * n; }

}  // namespace

int main() {
    int total = sum(3) + depth(2);
    for (int i = 0; i < 3; ++i) {
        total += twice(i) + twice(i + 1);
    }
    std::cout << "total " << total << "\n";
}
