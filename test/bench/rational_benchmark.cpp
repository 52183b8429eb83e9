// Construction from two integers costs the same whatever the magnitudes:
// reduction is Euclid by remainder, a few dozen steps at the very most.
// The trace lines go to a stream buffer that discards them.
#include <benchmark/benchmark.h>

#include <climits>

#include "Rational.h"
#include "cout_redirect.h"

namespace {

void constructFromTwoIntegers(benchmark::State& state, int valNom, int valDenom) {
    const demos_test::CoutDiscard discard;
    for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the benchmark loop idiom
        // Hidden from the optimiser, so the reduction runs in every iteration.
        benchmark::DoNotOptimize(valNom);
        benchmark::DoNotOptimize(valDenom);
        Rational r(valNom, valDenom);
        benchmark::DoNotOptimize(r.getNom());
    }
}

// The reference: a small fraction that reduces in two steps.
BENCHMARK_CAPTURE(constructFromTwoIntegers, six_over_four, 6, 4);
// Repeated subtraction would take INT_MAX - 1 steps here.
BENCHMARK_CAPTURE(constructFromTwoIntegers, int_max_over_one, INT_MAX, 1);
BENCHMARK_CAPTURE(constructFromTwoIntegers, one_over_int_max, 1, INT_MAX);
// The magnitude 2^31, which no 32-bit signed value holds.
BENCHMARK_CAPTURE(constructFromTwoIntegers, int_min_over_int_min, INT_MIN, INT_MIN);
BENCHMARK_CAPTURE(constructFromTwoIntegers, int_min_over_one, INT_MIN, 1);
// Consecutive Fibonacci numbers: the most remainder steps of any 32-bit pair.
BENCHMARK_CAPTURE(constructFromTwoIntegers, fibonacci_neighbours, 1836311903, 1134903170);

}  // namespace

BENCHMARK_MAIN();
