# Every test's name fits CTest's report at 80 columns: at most 66
# characters. GoogleTest's names join the instantiation, suite, test and
# case names, and grow unnoticed.
#   cmake -DCTEST=<ctest> -DBUILD_DIR=<build folder> -P check_test_names.cmake
cmake_minimum_required(VERSION 3.25)

set(longest_allowed 66)
execute_process(COMMAND ${CTEST} -N --test-dir ${BUILD_DIR} OUTPUT_VARIABLE listing RESULT_VARIABLE status)
string(REGEX MATCHALL "Test +#[0-9]+: [^\n]*" entries "${listing}")
list(LENGTH entries count)
if(NOT status EQUAL 0 OR count EQUAL 0)
    message(FATAL_ERROR "ctest -N: status ${status}, ${count} tests:\n${listing}")
endif()
set(too_long 0)
foreach(entry IN LISTS entries)
    string(REGEX REPLACE "^Test +#[0-9]+: " "" name "${entry}")
    string(LENGTH "${name}" length)
    if(length GREATER longest_allowed)
        message(SEND_ERROR "${length} characters: ${name}")
        math(EXPR too_long "${too_long} + 1")
    endif()
endforeach()
message(STATUS "${count} test names, ${too_long} longer than ${longest_allowed} characters")
