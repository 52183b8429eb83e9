# Runs the program on an input file and checks that it ends with status 0,
# writes nothing to standard error, and writes exactly the expected
# transcript (LF or CRLF line ends) to standard output.
#   cmake -DPROGRAM=... [-DEMULATOR=...] [-DARGS=<words>] -DINPUT=file -DEXPECTED=file
#         -P check_transcript.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/run_program.cmake)

demos_run(run INPUT "${INPUT}" ARGS ${ARGS})
demos_read(expected "${EXPECTED}")
demos_expect(run "${expected}" "${PROGRAM} ${ARGS} against ${EXPECTED}")
