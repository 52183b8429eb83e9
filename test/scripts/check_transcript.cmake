# Runs the program on an input file and checks that it ends with status 0,
# writes nothing to standard error, and writes exactly the expected
# transcript (LF or CRLF line ends) to standard output.
#   cmake -DPROGRAM=... [-DEMULATOR=...] [-DARGS=<words>] -DINPUT=file -DEXPECTED=file
#         -P check_transcript.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/run_program.cmake)

demos_run(run INPUT "${INPUT}" ARGS ${ARGS})
demos_read(expected "${EXPECTED}")
if(NOT run_status EQUAL 0)
    message(FATAL_ERROR "exit status ${run_status}, expected 0; standard error:\n${run_err}")
elseif(NOT run_err STREQUAL "")
    message(FATAL_ERROR "unexpected standard error:\n${run_err}")
elseif(NOT run_out STREQUAL expected)
    demos_first_difference(where "${expected}" "${run_out}")
    message(FATAL_ERROR "the transcript differs from ${EXPECTED} at ${where}")
endif()
