# Feeds rational-demo input that is not four in-range integers. Every run
# writes the normal transcript line for line: identical outside the stream
# check, and identical with its numbers masked inside it (the values it
# stores are what extraction leaves). Input that ends early is no error:
# status 0, nothing on standard error. A word that is not an integer, or
# is out of an int's range, gives status 3 and one line on standard error
# that names it.
#   cmake -DPROGRAM=... [-DEMULATOR=...] -DHELPER=<test-helper> -DNORMAL=<transcript>
#         -DWORK_DIR=<scratch folder> -P check_bad_input.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/run_program.cmake)

# Where the stream check's lines stand in the transcript.
set(stream_first 178)
set(stream_last 189)

# Sets VAR_head to the text's first COUNT lines and VAR_tail to the rest.
function(split_lines var text count)
    set(head "")
    foreach(i RANGE 1 ${count})
        string(FIND "${text}" "\n" end)
        if(end EQUAL -1)
            break()
        endif()
        math(EXPR end "${end} + 1")
        string(SUBSTRING "${text}" 0 ${end} line)
        string(APPEND head "${line}")
        string(SUBSTRING "${text}" ${end} -1 text)
    endforeach()
    set(${var}_head "${head}" PARENT_SCOPE)
    set(${var}_tail "${text}" PARENT_SCOPE)
endfunction()

# The text with every integer of the stream check's lines written as N.
function(mask var text)
    math(EXPR before "${stream_first} - 1")
    math(EXPR inside "${stream_last} - ${stream_first} + 1")
    split_lines(start "${text}" ${before})
    split_lines(stream "${start_tail}" ${inside})
    string(REGEX REPLACE "-?[0-9]+" "N" stream_head "${stream_head}")
    set(${var} "${start_head}${stream_head}${stream_tail}" PARENT_SCOPE)
endfunction()

demos_read(normal "${NORMAL}")
mask(expected "${normal}")
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")

# check(name [REPORT text]): the run on name.in. With REPORT, standard error
# must be the one line that begins "rational-demo: testStream: " and then
# holds the text; without, the run must end as a good one does.
function(check name)
    cmake_parse_arguments(PARSE_ARGV 1 ARG "" "REPORT" "")
    demos_run(run INPUT "${WORK_DIR}/${name}.in")
    mask(run_out "${run_out}")
    if(NOT DEFINED ARG_REPORT)
        demos_expect(run "${expected}" "${name}")
        return()
    endif()
    set(prefix "rational-demo: testStream: ")
    string(FIND "${run_err}" "${prefix}${ARG_REPORT}" at)
    string(REGEX MATCHALL "\n" newlines "${run_err}")
    list(LENGTH newlines lines)
    if(NOT run_status EQUAL 3)
        message(SEND_ERROR "${name}: exit status ${run_status}, expected 3; standard error:\n${run_err}")
    elseif(NOT at EQUAL 0 OR NOT lines EQUAL 1)
        message(SEND_ERROR "${name}: standard error is not one line beginning '${prefix}${ARG_REPORT}':\n${run_err}")
    elseif(NOT run_out STREQUAL expected)
        demos_first_difference(where "${expected}" "${run_out}")
        message(SEND_ERROR "${name}: the transcript differs at ${where}")
    endif()
endfunction()

function(check_input name text)
    file(WRITE "${WORK_DIR}/${name}.in" "${text}")
    check(${name} ${ARGN})
endfunction()

set(range "is out of an int's range, -2147483648 to 2147483647; type four integers")
check_input(empty "")
check_input(half-the-numbers "1 2\n")
check_input(one-number "7")
check_input(extreme-values "-2147483648 -1 2147483647 0\n")
check_input(plus-signs "+1 +2 -3 +2147483647\n")
check_input(blank-lines-and-tabs "\n\n\t1\t\n\n 2 \t\t3\n\n\n4\n")
check_input(word "hello world\n" REPORT "'hello' is not an integer; type four integers")
check_input(fractions "1/2 3/4\n" REPORT "'1/2' is not an integer")
check_input(out-of-range "99999999999 1 2 -99999999999\n" REPORT "'99999999999' ${range}")
check_input(out-of-range-last "1 2 3 -2147483649" REPORT "'-2147483649' ${range}")
check_input(out-of-range-plus "+99999999999 1 2 3\n" REPORT "'+99999999999' ${range}")
check_input(plus-one-past "1 +2147483648 3 4\n" REPORT "'+2147483648' ${range}")
check_input(signs-and-hex "+5 -0x1F 0x10 --3\n" REPORT "'-0x1F' is not an integer")
check_input(sign-alone "1 - 3 4\n" REPORT "'-' is not an integer")
check_input(letters-after-digits "12abc 3 4 5\n" REPORT "'12abc' is not an integer")
# Only the first bad word is told: the stream stays failed after it.
check_input(two-bad-words "x 2 y 4\n" REPORT "'x' is not an integer")
# A long word is cut short; a byte that cannot be shown is a question mark.
string(ASCII 1 control)
check_input(control-byte "1 \ta${control}c 3 4\n" REPORT "'a?c' is not an integer")

string(REPEAT "7" 1000000 sevens)
string(REPEAT "7" 39 shown_sevens)
check_input(million-digit-number "1${sevens} 2 3 4\n" REPORT "'1${shown_sevens}...' ${range}")

# A fixed seed keeps the megabyte of random bytes the same from run to run.
execute_process(COMMAND ${EMULATOR} ${HELPER} random-bytes 20261222 1048576 random-bytes.in
                WORKING_DIRECTORY "${WORK_DIR}" RESULT_VARIABLE status)
set(size 0)
if(EXISTS "${WORK_DIR}/random-bytes.in")
    file(SIZE "${WORK_DIR}/random-bytes.in" size)
endif()
if(NOT status EQUAL 0 OR NOT size EQUAL 1048576)
    message(FATAL_ERROR "test-helper random-bytes: status ${status}, ${size} bytes")
endif()
check(random-bytes REPORT "'")

file(REMOVE_RECURSE "${WORK_DIR}")
