// Drives Rational's operations with fuzz bytes, under AddressSanitizer and
// UndefinedBehaviorSanitizer: reduction and the wrapping arithmetic must stay
// free of undefined behaviour for any values, and construction from two
// integers must give the reduced form that 64-bit arithmetic computes.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <numeric>
#include <sstream>

#include "Rational.h"
#include "cout_redirect.h"

namespace {

void require(bool holds) {
    if (!holds) {
        std::abort();
    }
}

// valNom/valDenom divided by the greatest common divisor of its magnitudes,
// or valNom/1 for a zero denominator.
void requireReducedForm(int valNom, int valDenom, Rational& r) {
    if (valDenom == 0) {
        require(r.getNom() == valNom && r.getDenom() == 1);
        return;
    }
    const std::int64_t divisor = std::gcd(std::int64_t{valNom}, std::int64_t{valDenom});
    require(r.getNom() == valNom / divisor && r.getDenom() == valDenom / divisor);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const demos_test::CoutDiscard discard;
    FuzzedDataProvider input(data, size);

    Rational a;
    Rational b;
    Rational c;
    Rational* const values[] = {std::addressof(a), std::addressof(b), std::addressof(c)};
    while (input.remaining_bytes() > 0) {
        Rational& x = *values[input.ConsumeIntegralInRange<std::size_t>(0, 2)];
        Rational& y = *values[input.ConsumeIntegralInRange<std::size_t>(0, 2)];
        switch (input.ConsumeIntegralInRange(0, 13)) {
            case 0: {
                const int valNom = input.ConsumeIntegral<int>();
                const int valDenom = input.ConsumeIntegral<int>();
                Rational built(valNom, valDenom);
                requireReducedForm(valNom, valDenom, built);
                x = built;
                break;
            }
            case 1:
                x.setNom(input.ConsumeIntegral<int>());
                break;
            case 2:
                x.setDenom(input.ConsumeIntegral<int>());
                break;
            case 3:
                x = -x;
                break;
            case 4:
                ++x;
                break;
            case 5:
                x = y++;
                break;
            case 6:
                x = x + y;  // the friend addition
                break;
            case 7:
                x = Rational(x) + y;  // the member addition
                break;
            case 8:
                x = input.ConsumeIntegral<int>() + y;
                break;
            case 9:
                x += y;
                break;
            case 10:
                x.addToThis(y);
                break;
            case 11:
                static_cast<void>(x == y);
                break;
            case 12: {
                std::istringstream text(input.ConsumeRandomLengthString(32));
                text >> x;
                break;
            }
            default:
                x = Rational(input.ConsumeIntegral<int>());
                break;
        }
    }
    return 0;
}
