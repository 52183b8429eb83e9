# Included by the cmake -P test scripts: runs the program under test. The
# scripts report a failed case with message(SEND_ERROR): the script goes on
# to its other cases and ends with a non-zero status.
#
# demos_run(PREFIX [INPUT file] [ARGS arg...]) runs ${PROGRAM} (under
# ${EMULATOR}, when one is given) and sets PREFIX_out, PREFIX_err and
# PREFIX_status. Line ends are taken as LF whether the program wrote LF or,
# as Windows' text mode does, CRLF.
function(demos_run prefix)
    cmake_parse_arguments(PARSE_ARGV 1 ARG "" "INPUT" "ARGS")
    if(NOT ARG_INPUT)
        # An empty standard input, the same on every platform.
        set(ARG_INPUT "${CMAKE_CURRENT_LIST_DIR}/../golden/empty.input")
    endif()
    execute_process(COMMAND ${EMULATOR} ${PROGRAM} ${ARG_ARGS}
                    INPUT_FILE "${ARG_INPUT}"
                    OUTPUT_VARIABLE out
                    ERROR_VARIABLE err
                    RESULT_VARIABLE status)
    string(REPLACE "\r\n" "\n" out "${out}")
    string(REPLACE "\r\n" "\n" err "${err}")
    set(${prefix}_out "${out}" PARENT_SCOPE)
    set(${prefix}_err "${err}" PARENT_SCOPE)
    set(${prefix}_status "${status}" PARENT_SCOPE)
endfunction()

# demos_expect(PREFIX expected what): reports a run of demos_run that did
# not end with status 0, wrote to standard error, or wrote other than the
# expected text to standard output.
function(demos_expect prefix expected what)
    if(NOT ${prefix}_status EQUAL 0)
        message(SEND_ERROR "${what}: exit status ${${prefix}_status}, expected 0; standard error:\n${${prefix}_err}")
    elseif(NOT ${prefix}_err STREQUAL "")
        message(SEND_ERROR "${what}: unexpected standard error:\n${${prefix}_err}")
    elseif(NOT ${prefix}_out STREQUAL expected)
        demos_first_difference(where "${expected}" "${${prefix}_out}")
        message(SEND_ERROR "${what}: the transcript differs at ${where}")
    endif()
endfunction()

# demos_read(VAR file): the file's text, with LF line ends.
function(demos_read var file)
    file(READ "${file}" text)
    string(REPLACE "\r\n" "\n" text "${text}")
    set(${var} "${text}" PARENT_SCOPE)
endfunction()

# demos_first_difference(VAR expected actual): "line N: expected ... got ..."
# for the first line where the two texts differ, for a failure message.
function(demos_first_difference var expected actual)
    string(REPLACE ";" "\\;" expected "${expected}")
    string(REPLACE ";" "\\;" actual "${actual}")
    string(REPLACE "\n" ";" expected_lines "${expected}\n")
    string(REPLACE "\n" ";" actual_lines "${actual}\n")
    list(LENGTH expected_lines expected_count)
    list(LENGTH actual_lines actual_count)
    set(line 0)
    while(line LESS expected_count OR line LESS actual_count)
        set(want "(end of text)")
        set(got "(end of text)")
        if(line LESS expected_count)
            list(GET expected_lines ${line} want)
        endif()
        if(line LESS actual_count)
            list(GET actual_lines ${line} got)
        endif()
        math(EXPR number "${line} + 1")
        if(NOT want STREQUAL got)
            set(${var} "line ${number}: expected [${want}], got [${got}]" PARENT_SCOPE)
            return()
        endif()
        set(line ${number})
    endwhile()
    set(${var} "the texts are the same" PARENT_SCOPE)
endfunction()
