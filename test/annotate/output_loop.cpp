// A fixture for annotate-run's benchmark: a loop that writes 10,000 lines, one
// statement each, so that the time the tool takes per statement and per write shows.
#include <iostream>

int main() {
    constexpr int lines = 10000;
    for (int i = 0; i < lines; ++i) {
        std::cout << "line " << i << '\n';
    }
}
