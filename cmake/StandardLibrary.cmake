# A build with libc++ (clang++ -stdlib=libc++, as the clang-libcxx preset
# asks) needs its headers and libraries, which CMake's own check of the
# compiler does not try; without them every source would fail to build.
if(CMAKE_CXX_FLAGS MATCHES "(^| )-stdlib=libc\\+\\+( |$)")
    include(CheckCXXSourceCompiles)
    check_cxx_source_compiles("#include <array>\nint main() { return std::array<int, 1>{}[0]; }"
                              DEMOS_LIBCXX_WORKS)
    if(NOT DEMOS_LIBCXX_WORKS)
        # Debian's packages of libc++ carry the version of clang they go with.
        string(REGEX MATCH "^[0-9]+" major "${CMAKE_CXX_COMPILER_VERSION}")
        demos_missing("  libc++ (-stdlib=libc++) cannot build a program here.\n    On Debian or Ubuntu: "
                      "sudo apt-get install libc++-${major}-dev libc++abi-${major}-dev")
    endif()
endif()
