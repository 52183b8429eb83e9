#include <cstdlib>
#include <iostream>

#include "tests.h"

int main() {
    tests();
    // The transcript is the program's whole result: one that could not be
    // written (standard output closed, the disk full) is not a success.
    std::cout.flush();
    if (!std::cout) {
        std::cerr << "rational-demo: the transcript could not be written to standard output" << std::endl;
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}
