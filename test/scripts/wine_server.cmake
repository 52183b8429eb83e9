# Under Wine every test starts Windows processes, and a start with no Wine
# server running first starts one, and Wine's background processes with it.
# This starts a server that stays up between the tests, then runs a program
# once, so that all of it is up before the first test; with -DSTOP=ON, it
# stops the server and whatever still runs in it.
#   cmake -DEMULATOR=<cmake -E env NAME=VALUE... wine> -DWINESERVER=path
#         (-DWARM_UP=program | -DSTOP=ON) -P wine_server.cmake
cmake_minimum_required(VERSION 3.25)

# wineserver runs as the emulator runs wine: in its environment, whose
# WINEPREFIX picks the server.
set(environment ${EMULATOR})
list(POP_BACK environment)

if(STOP)
    execute_process(COMMAND ${environment} ${WINESERVER} -k RESULT_VARIABLE status)
    return()
endif()

# A server that an earlier start left running (listing the unit tests
# starts one) would refuse the new one; it ends a moment after its last
# program, and -w waits for that. The new server leaves the foreground at
# once and runs on; so do the first run's background processes. None of
# them may hold this test's output pipes, or CTest waits for them: all they
# write goes to the null device.
execute_process(COMMAND ${environment} ${WINESERVER} -w)
# A server needs its folder, which otherwise only a first wine makes (a
# folder deleted since the unit tests were last listed).
set(prefix ${environment})
list(FILTER prefix INCLUDE REGEX "^WINEPREFIX=")
list(TRANSFORM prefix REPLACE "^WINEPREFIX=" "")
if(prefix)
    file(MAKE_DIRECTORY "${prefix}")
endif()
execute_process(COMMAND ${environment} ${WINESERVER} -p
                INPUT_FILE /dev/null OUTPUT_FILE /dev/null ERROR_FILE /dev/null RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "wineserver -p failed with status ${status}")
endif()
execute_process(COMMAND ${EMULATOR} ${WARM_UP} --list
                INPUT_FILE /dev/null OUTPUT_FILE /dev/null ERROR_FILE /dev/null RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "the first run under Wine failed with status ${status}")
endif()
