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
include(${CMAKE_CURRENT_LIST_DIR}/full_run_checks.cmake)

demos_full_run_names(names)
set(headed "")
set(reversed "")
foreach(name IN LISTS names)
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

demos_full_run_closing(checks closing)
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
