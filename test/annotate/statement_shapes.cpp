// Statements a learner writes in weeks 3-6, the helper in a second source file.
#include "statement_shapes.h"

#include <initializer_list>
#include <iostream>
#include <map>
#include <string>
#include <vector>

int main() {
    std::vector<Coin> purse{Coin(1), Coin(2)};
    std::map<std::string, int> prices{{"a", 1}, {"b", 2}};
    for (const auto& [name, price] : prices) {
        std::cout << name << " costs " << price << "\n";
    }
    Coin lucky(7);
    auto show = [lucky]() { std::cout << "lucky " << lucky.value << "\n"; };
    show();
    int big = 1'000;
    // Two statements on one line, as a learner writes them.
    // clang-format off
    std::cout << big << "\n"; std::cout << "second on the line\n";
    std::cout << R"(a"b)" << "\n";
    // clang-format on
    std::cout << "after raw\n";
    std::cout << countCoins(3) << "\n";
}
