# Which command line the C++ compiler takes, for the files that choose its
# flags: DEMOS_CL_SYNTAX for cl and the compilers that take cl's options
# (clang-cl), DEMOS_GNU_SYNTAX for GCC and Clang's own driver. A compiler
# with neither gets no flags of the project's.
if(CMAKE_CXX_COMPILER_ID STREQUAL "MSVC" OR CMAKE_CXX_COMPILER_FRONTEND_VARIANT STREQUAL "MSVC")
    set(DEMOS_CL_SYNTAX ON)
    set(DEMOS_GNU_SYNTAX OFF)
elseif(CMAKE_CXX_COMPILER_ID MATCHES "^(GNU|Clang|AppleClang)$")
    set(DEMOS_CL_SYNTAX OFF)
    set(DEMOS_GNU_SYNTAX ON)
else()
    set(DEMOS_CL_SYNTAX OFF)
    set(DEMOS_GNU_SYNTAX OFF)
endif()
