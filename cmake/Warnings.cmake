# Compiler warnings for the project's own targets. They are carried by an
# INTERFACE target that each target links privately, so they never reach
# code that is not the project's, such as the test frameworks' headers.
add_library(demos_warnings INTERFACE)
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
