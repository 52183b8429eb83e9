# Compiler warnings for the project's own targets. They are carried by an
# INTERFACE target that each target links privately, so they never reach
# code that is not the project's, such as the test frameworks' headers.
add_library(demos_warnings INTERFACE)
if(DEMOS_GNU_SYNTAX)
    target_compile_options(demos_warnings INTERFACE
        -Wall
        -Wextra
        -Wpedantic
        -Wshadow
        -Wconversion
        -Wsign-conversion
        -Wold-style-cast
        -Wnon-virtual-dtor
        -Woverloaded-virtual
        $<$<BOOL:${DEMOS_WARNINGS_AS_ERRORS}>:-Werror>)
    if(CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND DEMOS_WARNINGS_AS_ERRORS)
        # Under C++20, r1 == r2 may also be read reversed, as r2 == r1; with
        # Rational's non-const operator== each reading is the better match
        # for one operand, and clang says so. The operator is the lesson as
        # it stands, so this stays a warning.
        target_compile_options(demos_warnings INTERFACE -Wno-error=ambiguous-reversed-operator)
    endif()
elseif(DEMOS_CL_SYNTAX)
    # /permissive- holds cl to the standard: no temporary binds to a
    # non-const reference (which would change the addition that r1 + r2 + r3
    # picks), and, from Visual Studio 2022 17.4 on, the returned value is
    # elided in Debug builds as in Release ones.
    target_compile_options(demos_warnings INTERFACE /W4 /permissive- $<$<BOOL:${DEMOS_WARNINGS_AS_ERRORS}>:/WX>)
else()
    message(STATUS "No warning flags for the ${CMAKE_CXX_COMPILER_ID} compiler: it takes neither GCC's nor cl's")
endif()
