# Feeds rational-demo input that is not four in-range integers. Every run must
# end with status 0, write nothing to standard error, and write the normal
# transcript line for line: identical outside the stream check, and identical
# with its numbers masked inside it (the values it stores are not specified).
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

function(check name)
    demos_run(run INPUT "${WORK_DIR}/${name}.in")
    mask(run_out "${run_out}")
    demos_expect(run "${expected}" "${name}")
endfunction()

function(check_input name text)
    file(WRITE "${WORK_DIR}/${name}.in" "${text}")
    check(${name})
endfunction()

check_input(empty "")
check_input(word "hello world\n")
check_input(half-the-numbers "1 2\n")
check_input(one-number "7")
check_input(out-of-range "99999999999 1 2 -99999999999\n")
check_input(extreme-values "-2147483648 -1 2147483647 0\n")
check_input(signs-and-hex "+5 -0x1F 0x10 --3\n")
check_input(blank-lines-and-tabs "\n\n\t1\t\n\n 2 \t\t3\n\n\n4\n")
check_input(letters-after-digits "12abc 3 4 5\n")

string(REPEAT "7" 1000000 sevens)
check_input(million-digit-number "1${sevens} 2 3 4\n")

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
check(random-bytes)

file(REMOVE_RECURSE "${WORK_DIR}")
