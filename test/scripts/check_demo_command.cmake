# The README's first command, `cmake --preset demo && cmake --build --preset
# demo`, run on a copy of the sources: it needs no test framework and no
# particular generator, builds the two programs and nothing else, and runs
# rational-demo after a header line that says what to type, then a separator
# line, then friend-demo. (A workflow preset
# would be shorter, but `cmake --workflow` gives the build no standard input,
# so rational-demo could not be answered at its prompts.)
#   cmake -DSOURCE_DIR=... -DWORK_DIR=<scratch folder> -DINPUT=file
#         -DRATIONAL_EXPECTED=file -DFRIEND_EXPECTED=file -P check_demo_command.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/run_program.cmake)

file(REMOVE_RECURSE "${WORK_DIR}")
file(COPY "${SOURCE_DIR}/" DESTINATION "${WORK_DIR}" PATTERN build EXCLUDE PATTERN .git EXCLUDE)
# CMake's own default generator, whatever the caller's environment prefers.
unset(ENV{CMAKE_GENERATOR})
execute_process(COMMAND ${CMAKE_COMMAND} --preset demo
                WORKING_DIRECTORY "${WORK_DIR}"
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "configuring the demo preset failed with status ${status}:\n${out}\n${err}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build --preset demo
                WORKING_DIRECTORY "${WORK_DIR}"
                INPUT_FILE "${INPUT}"
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
string(REPLACE "\r\n" "\n" out "${out}")
if(NOT status EQUAL 0)
    message(FATAL_ERROR "building the demo preset failed with status ${status}:\n${out}\n${err}")
endif()

demos_read(rational "${RATIONAL_EXPECTED}")
demos_read(friend "${FRIEND_EXPECTED}")
string(FIND "${out}" "${rational}" rational_at)
string(LENGTH "${rational}" rational_length)
math(EXPR rational_end "${rational_at} + ${rational_length}")
string(SUBSTRING "${out}" ${rational_end} -1 after_rational)
set(header "\n==== rational-demo: type four integers (numerator, denominator, numerator, denominator) ====\n")
string(FIND "${out}" "${header}${rational}" header_at)
string(LENGTH "${header}" header_length)
math(EXPR header_end "${header_at} + ${header_length}")
if(rational_at EQUAL -1)
    message(FATAL_ERROR "the demo's output does not hold rational-demo's whole transcript:\n${out}")
elseif(header_at EQUAL -1 OR NOT header_end EQUAL rational_at)
    message(FATAL_ERROR "no header line saying what to type right before rational-demo's transcript:\n${out}")
elseif(NOT after_rational MATCHES "^=+ friend-demo =+\n")
    message(FATAL_ERROR "no separator line right after rational-demo's transcript:\n${out}")
endif()
string(FIND "${after_rational}" "\n" separator_end)
math(EXPR separator_end "${separator_end} + 1")
string(SUBSTRING "${after_rational}" ${separator_end} -1 after_separator)
string(FIND "${after_separator}" "${friend}" friend_after_separator)
if(NOT friend_after_separator EQUAL 0)
    message(FATAL_ERROR "friend-demo's transcript does not follow the separator:\n${out}")
endif()

# Only the two programs were built: no test binary, no benchmark.
file(GLOB_RECURSE built RELATIVE "${WORK_DIR}/build/demo/bin" "${WORK_DIR}/build/demo/bin/*")
list(FILTER built EXCLUDE REGEX "\\.(pdb|ilk)$")
list(TRANSFORM built REPLACE "^.*/" "")
list(TRANSFORM built REPLACE "\\.exe$" "")
list(SORT built)
if(NOT built STREQUAL "friend-demo;rational-demo")
    message(FATAL_ERROR "the demo built more or less than the two programs: ${built}")
endif()
if(EXISTS "${WORK_DIR}/build/demo/CMakeCache.txt")
    file(STRINGS "${WORK_DIR}/build/demo/CMakeCache.txt" found_gtest REGEX "^GTest_DIR")
    if(found_gtest)
        message(FATAL_ERROR "the demo looked for GoogleTest: ${found_gtest}")
    endif()
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
