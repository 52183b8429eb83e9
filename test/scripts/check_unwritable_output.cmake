# A program whose standard output cannot be written must not report
# success: with standard output closed, and (where the system has /dev/full)
# with it on a full disk, it must end with a non-zero status and explain
# itself in one line on standard error, a line of its own (it starts with
# its name), not the helper's. A run says its transcript could not be
# written; --help and --list, which write no transcript, say standard output.
#   cmake -DPROGRAM=... [-DEMULATOR=...] -DHELPER=<test-helper> -DINPUT=file
#         -P check_unwritable_output.cmake
cmake_minimum_required(VERSION 3.25)

get_filename_component(name "${PROGRAM}" NAME_WE)
function(expect_failure case status err what)
    string(REPLACE "\r\n" "\n" err "${err}")
    if(status EQUAL 0)
        message(SEND_ERROR "${case}: exit status 0")
    elseif(NOT err STREQUAL "${name}: ${what} could not be written${ARGN}\n")
        message(SEND_ERROR "${case}: standard error is not the line "
                           "'${name}: ${what} could not be written${ARGN}':\n${err}")
    else()
        message(STATUS "ok ${case}: status ${status}, ${err}")
    endif()
endfunction()

# Each case: the word given (none for the full run), and what could not be written.
set(cases "|the transcript| to standard output" "--help|standard output|" "--list|standard output|")
foreach(case IN LISTS cases)
    string(REPLACE "|" ";" case "${case}")
    list(GET case 0 word)
    list(GET case 1 what)
    list(GET case 2 where)
    execute_process(COMMAND ${EMULATOR} ${HELPER} without-stdout ${PROGRAM} ${word}
                    INPUT_FILE "${INPUT}" ERROR_VARIABLE err RESULT_VARIABLE status)
    expect_failure("closed output [${word}]" "${status}" "${err}" "${what}" "${where}")

    if(EXISTS /dev/full)
        execute_process(COMMAND ${EMULATOR} ${PROGRAM} ${word}
                        INPUT_FILE "${INPUT}" OUTPUT_FILE /dev/full ERROR_VARIABLE err RESULT_VARIABLE status)
        expect_failure("full disk [${word}]" "${status}" "${err}" "${what}" "${where}")
    endif()
endforeach()
