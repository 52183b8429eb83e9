#include "statement_shapes.h"

// A second source file of the program.
int countCoins(int limit) {
    Coin counter(limit);
    std::cout << "counting to " << counter.value << "\n";
    return counter.value;
}
