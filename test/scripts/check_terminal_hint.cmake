# A person at a terminal is told what to type: with standard input a
# terminal (util-linux's script gives the program one), rational-demo writes
# the hint once, on standard error, on a line of its own after testStream's
# first prompt, right before its first read.
# Without a terminal there is no hint: the other tests expect nothing on
# standard error.
#   cmake -DPROGRAM=... -DSCRIPT=<script> -DINPUT=file -P check_terminal_hint.cmake
cmake_minimum_required(VERSION 3.25)

get_filename_component(name "${PROGRAM}" NAME)
# The terminal does not echo the input, which could land among the lines.
# script runs the command with $SHELL, which may be any shell or none that
# is installed: the command is POSIX sh's, and so is the shell it is given.
execute_process(COMMAND ${CMAKE_COMMAND} -E env SHELL=/bin/sh ${SCRIPT} --quiet --return --command "stty -echo; '${PROGRAM}' testPlusReturnValue testStream"
                        /dev/null
                INPUT_FILE "${INPUT}" OUTPUT_VARIABLE terminal RESULT_VARIABLE status)
string(REPLACE "\r\n" "\n" terminal "${terminal}")
set(hint "${name}: type four integers: numerator, denominator, numerator, denominator\n")
string(FIND "${terminal}" "${hint}" first)
string(FIND "${terminal}" "${hint}" last REVERSE)
string(FIND "${terminal}" " implicit constructor Rational(0,1)\n is >> r \nnom = \n${hint}" at_first_read)
string(FIND "${terminal}" " destructor Rational for 22/35" end_of_first_check)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "status ${status}:\n${terminal}")
elseif(first EQUAL -1 OR NOT first EQUAL last)
    message(FATAL_ERROR "the hint is not written once:\n${terminal}")
elseif(at_first_read EQUAL -1 OR first LESS end_of_first_check)
    message(FATAL_ERROR "the hint does not come right after testStream's first prompt:\n${terminal}")
endif()
