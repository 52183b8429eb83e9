# A program whose transcript cannot be written must not report success: with
# standard output closed, and (where the system has /dev/full) with it on a
# full disk, it must end with a non-zero status and explain itself in one
# line on standard error, a line of its own (it starts with its name), not
# the helper's.
#   cmake -DPROGRAM=... [-DEMULATOR=...] -DHELPER=<test-helper> -DINPUT=file
#         -P check_unwritable_output.cmake
cmake_minimum_required(VERSION 3.25)

get_filename_component(name "${PROGRAM}" NAME_WE)
function(expect_failure case status err)
    string(REPLACE "\r\n" "\n" err "${err}")
    if(status EQUAL 0)
        message(SEND_ERROR "${case}: exit status 0")
    elseif(NOT err MATCHES "^${name}: [^\n]+\n$")
        message(SEND_ERROR "${case}: standard error is not one line from ${name}:\n${err}")
    else()
        message(STATUS "ok ${case}: status ${status}, ${err}")
    endif()
endfunction()

execute_process(COMMAND ${EMULATOR} ${HELPER} without-stdout ${PROGRAM}
                INPUT_FILE "${INPUT}" ERROR_VARIABLE err RESULT_VARIABLE status)
expect_failure(closed-output "${status}" "${err}")

if(EXISTS /dev/full)
    execute_process(COMMAND ${EMULATOR} ${PROGRAM}
                    INPUT_FILE "${INPUT}" OUTPUT_FILE /dev/full ERROR_VARIABLE err RESULT_VARIABLE status)
    expect_failure(full-disk "${status}" "${err}")
endif()
