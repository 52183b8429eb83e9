# demos_add_snippet_test(NAME PAGE COMPILERS g++|clang++... [AT_LEAST N] [PASS_REGULAR_EXPRESSION RE])
#
# Registers NAME.COMPILER for each compiler: test/scripts/check_snippets.py
# compiles PAGE's C++ snippets with it, against the classes of both programs.
# (It checks PAGE's fences and excerpts first, as demos_add_fence_test does.)
# On a Windows host, or where the compiler or Python is missing, the test is
# still registered, and CTest reports it as skipped with the reason
# (demos_add_skipped_test, from cmake/SkippedTests.cmake).
find_package(Python3 COMPONENTS Interpreter)
find_program(DEMOS_SNIPPETS_g++ NAMES g++ DOC "g++ for the guide's snippets")
find_program(DEMOS_SNIPPETS_clang++ NAMES clang++ DOC "clang++ for the guide's snippets")

function(demos_add_snippet_test name page)
    cmake_parse_arguments(PARSE_ARGV 2 ARG "" "AT_LEAST;PASS_REGULAR_EXPRESSION" "COMPILERS")
    if(NOT ARG_AT_LEAST)
        set(ARG_AT_LEAST 0)
    endif()
    set(sources ${PROJECT_SOURCE_DIR}/overload/rational/Rational.cpp ${PROJECT_SOURCE_DIR}/friend/Flower.cpp
                ${PROJECT_SOURCE_DIR}/friend/bounded_text.cpp)
    list(TRANSFORM sources PREPEND "--source=")
    foreach(compiler IN LISTS ARG_COMPILERS)
        set(test ${name}.${compiler})
        if(CMAKE_HOST_WIN32)
            # clang++ on Windows follows Microsoft's ABI, in which a parameter
            # dies as its function returns; the outputs shown are g++'s and
            # clang++'s with the Itanium ABI of Linux and macOS.
            demos_add_skipped_test(NAME ${test} REASON "the guide's snippets are checked on Linux and macOS hosts only")
            continue()
        endif()
        demos_snippet_tools_missing(${compiler} missing)
        if(missing)
            demos_add_skipped_test(NAME ${test} REASON "${missing}: the guide's snippets are not compiled with ${compiler}")
            continue()
        endif()
        add_test(NAME ${test}
                 COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/test/scripts/check_snippets.py
                         --root=${PROJECT_SOURCE_DIR} --compiler=${DEMOS_SNIPPETS_${compiler}} --name=${compiler}
                         --work=${CMAKE_CURRENT_BINARY_DIR}/${test} --jobs=4 --at-least=${ARG_AT_LEAST}
                         --include=${PROJECT_SOURCE_DIR}/overload/rational --include=${PROJECT_SOURCE_DIR}/friend
                         ${sources} ${page})
        set_tests_properties(${test} PROPERTIES TIMEOUT 120 PROCESSORS 4 LABELS docs)
        if(ARG_PASS_REGULAR_EXPRESSION)
            set_tests_properties(${test} PROPERTIES PASS_REGULAR_EXPRESSION "${ARG_PASS_REGULAR_EXPRESSION}")
        endif()
    endforeach()
endfunction()

# demos_add_fence_test(NAME PAGE [PASS_REGULAR_EXPRESSION RE]): registers NAME,
# in which check_snippets.py checks only that each of PAGE's fences is one it
# knows and that each ```cpp excerpt stands in the source file it names. It
# needs Python alone, so it runs on every host, cross builds included.
function(demos_add_fence_test name page)
    cmake_parse_arguments(PARSE_ARGV 2 ARG "" "PASS_REGULAR_EXPRESSION" "")
    if(NOT Python3_Interpreter_FOUND)
        demos_add_skipped_test(NAME ${name} REASON "python3 not found (Debian: apt-get install python3): the guide's excerpts of the sources are not checked")
        return()
    endif()
    add_test(NAME ${name} COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/test/scripts/check_snippets.py
                                  --root=${PROJECT_SOURCE_DIR} ${page})
    set_tests_properties(${name} PROPERTIES LABELS docs)
    if(ARG_PASS_REGULAR_EXPRESSION)
        set_tests_properties(${name} PROPERTIES PASS_REGULAR_EXPRESSION "${ARG_PASS_REGULAR_EXPRESSION}")
    endif()
endfunction()

# demos_add_fixes_test(NAME PAGE COMPILERS g++|clang++... [AT_LEAST N] [QUICK] [PASS_REGULAR_EXPRESSION RE])
#
# Registers NAME.COMPILER for each compiler: test/scripts/check_fixes.py makes each
# change to Rational that PAGE proposes to a copy of the sources, builds rational-demo
# with it in the three builds (see below), and compares the runs with what PAGE says they become.
# The compiler that builds the project builds all three, the other the C++17 build
# alone (the other release preset builds all three with it); QUICK makes every
# compiler build that one alone, for a page of faults. Skipped as
# demos_add_snippet_test's are.
function(demos_add_fixes_test name page)
    cmake_parse_arguments(PARSE_ARGV 2 ARG "QUICK" "AT_LEAST;PASS_REGULAR_EXPRESSION" "COMPILERS")
    if(NOT ARG_AT_LEAST)
        set(ARG_AT_LEAST 0)
    endif()
    foreach(compiler IN LISTS ARG_COMPILERS)
        set(test ${name}.${compiler})
        set(one_build --one-build)
        if(NOT ARG_QUICK AND ((compiler STREQUAL "g++" AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
                              OR (compiler STREQUAL "clang++" AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")))
            set(one_build "")
        endif()
        if(CMAKE_HOST_WIN32)
            demos_add_skipped_test(NAME ${test} REASON "the guide's changes to Rational are checked on Linux and macOS hosts only")
            continue()
        endif()
        demos_snippet_tools_missing(${compiler} missing)
        if(missing)
            demos_add_skipped_test(NAME ${test} REASON "${missing}: the guide's changes to Rational are not built with ${compiler}")
            continue()
        endif()
        add_test(NAME ${test}
                 COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/test/scripts/check_fixes.py
                         --root=${PROJECT_SOURCE_DIR} --golden=${PROJECT_SOURCE_DIR}/test/golden
                         --compiler=${DEMOS_SNIPPETS_${compiler}} --work=${CMAKE_CURRENT_BINARY_DIR}/${test}
                         --jobs=4 --at-least=${ARG_AT_LEAST} ${one_build} ${page})
        set_tests_properties(${test} PROPERTIES TIMEOUT 120 PROCESSORS 4 LABELS docs)
        if(ARG_PASS_REGULAR_EXPRESSION)
            set_tests_properties(${test} PROPERTIES PASS_REGULAR_EXPRESSION "${ARG_PASS_REGULAR_EXPRESSION}")
        endif()
    endforeach()
endfunction()

# What a check that compiles the guide's code with compiler lacks, in words for a skipped
# test's reason; empty when python3 and the compiler are there.
function(demos_snippet_tools_missing compiler out)
    if(NOT Python3_Interpreter_FOUND)
        set(missing "python3 not found (Debian: apt-get install python3)")
    elseif(EXISTS "${DEMOS_SNIPPETS_${compiler}}")
        set(missing "")
    elseif(compiler STREQUAL "clang++")
        set(missing "clang++ not found (Debian: apt-get install clang)")
    else()
        set(missing "g++ not found (Debian: apt-get install g++)")
    endif()
    set(${out} "${missing}" PARENT_SCOPE)
endfunction()
