// A fixture for annotate-run's tests: a range-for with a structured binding whose body
// has two statements, the second of which reads a binding first (clang marks that read
// with the for's line).
#include <iostream>
#include <map>
#include <string>

int main() {
    std::map<std::string, int> stock{{"fig", 1}, {"kiwi", 4}};
    for (auto& [key, count] : stock) {
        count += 1;
        std::cout << key << " -> " << count << "\n";
    }
    return 0;
}
