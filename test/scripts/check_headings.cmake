# --headings writes '== NAME ==', on a line of its own, before the lines of
# each check (or demonstration) it runs, and changes nothing else: each
# named one writes its heading and then exactly what it writes without the
# option; the full run writes each heading before its check's lines and
# ends with the same closing lines (FULL_RUN_ONLY of them, 0 if not given).
# Without the option there is no heading: the golden tests compare that run.
#   cmake -DPROGRAM=... [-DEMULATOR=...] -DINPUT=file -DEXPECTED=file
#         [-DFULL_RUN_ONLY=count] -P check_headings.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/run_program.cmake)

demos_run(list ARGS --list)
if(NOT list_status EQUAL 0)
    message(FATAL_ERROR "--list: status ${list_status}: ${list_err}")
endif()
string(REGEX MATCHALL "[^\n]+" entries "${list_out}")

set(names "")
set(headed "")
set(reversed "")
foreach(entry IN LISTS entries)
    if(entry MATCHES "not in the full run")
        continue()
    endif()
    string(REGEX MATCH "^[A-Za-z]+" name "${entry}")
    list(APPEND names ${name})
    demos_run(plain INPUT "${INPUT}" ARGS ${name})
    demos_run(one INPUT "${INPUT}" ARGS --headings ${name})
    demos_expect(one "== ${name} ==\n${plain_out}" "--headings ${name}")
    # The next heading starts a line only if this one's lines end with one.
    if(NOT plain_out MATCHES "\n$")
        message(SEND_ERROR "${name}'s lines do not end with an end of line: the next heading would share its line")
    endif()
    string(APPEND headed "== ${name} ==\n${plain_out}")
    set(reversed "== ${name} ==\n${plain_out}${reversed}")
endforeach()

# The closing lines only the full run writes.
demos_read(expected "${EXPECTED}")
set(closing "")
if(FULL_RUN_ONLY)
    foreach(i RANGE 1 ${FULL_RUN_ONLY})
        string(REGEX MATCH "[^\n]*\n$" last "${expected}")
        string(REGEX REPLACE "[^\n]*\n$" "" expected "${expected}")
        set(closing "${last}${closing}")
    endforeach()
endif()
demos_run(full INPUT "${INPUT}" ARGS --headings)
demos_expect(full "${headed}${closing}" "--headings (the full run)")

# The option may come anywhere before --; the names keep their order.
set(reversed_names ${names})
list(REVERSE reversed_names)
list(POP_FRONT reversed_names first)
demos_run(backwards INPUT "${INPUT}" ARGS ${first} --headings ${reversed_names})
demos_expect(backwards "${reversed}" "${first} --headings ${reversed_names}")
list(LENGTH names count)
message(STATUS "${count} headings, each before its lines")
