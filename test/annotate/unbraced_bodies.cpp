// A fixture for annotate-run's tests: bodies of if and of loops without braces, a
// statement each, on the head's line or on the next one; and continue.
#include <iostream>

namespace {

void say(int i) { std::cout << "say " << i << "\n"; }

}  // namespace

int main() {
    // clang-format off
    // NOLINTBEGIN(readability-braces-around-statements)
    for (int i = 0; i < 3; ++i) say(i);
    for (int i = 0; i < 4; ++i) {
        if (i % 2 == 0)
            continue;
        say(10 + i);
    }
    int n = 0;
    while (n < 3) {
        ++n;
        if (n == 2) {
            continue;
        }
        say(20 + n);
    }
    if (n == 3) say(30);
    // NOLINTEND(readability-braces-around-statements)
    // clang-format on
}
