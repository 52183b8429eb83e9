// The calls of why_header.h's operators: each call's rivals must be named at
// their own lines of the header.
#include "why_header.h"

int main() {
    const Purse a(1);
    const Purse b = a + 20;  // the member: 20 cannot become a Purse (explicit)
    const Purse c = 5 + b;   // the friend of an int
    const Purse d = a + b;   // the friend of two
    std::cout << d.get() + c.get() << "\n";
    return 0;
}
