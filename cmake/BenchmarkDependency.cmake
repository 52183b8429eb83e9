# Google Benchmark, installed; when it is not, the package that brings it
# is named (cmake/MissingPackages.cmake).
find_package(benchmark QUIET)
if(NOT benchmark_FOUND)
    demos_missing("  Google Benchmark not found.\n    On Debian or Ubuntu: sudo apt-get install libbenchmark-dev"
                  "\n    or configure with -DDEMOS_BUILD_BENCHMARKS=OFF to leave the benchmark out")
endif()
