# Running each check of the full run alone, in the order --list gives, with
# the same standard input each time, writes the full transcript byte for
# byte, but for its last FULL_RUN_ONLY lines (a closing line, say; 0 if not
# given), which only the full run writes. Named together in reverse order,
# in one run, they run in that order: the same runs' transcripts, reversed.
#   cmake -DPROGRAM=... [-DEMULATOR=...] -DINPUT=file -DEXPECTED=file
#         [-DFULL_RUN_ONLY=count] -P check_one_by_one.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/run_program.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/full_run_checks.cmake)

demos_full_run_names(names)
set(joined "")
set(reversed "")
foreach(name IN LISTS names)
    demos_run(one INPUT "${INPUT}" ARGS ${name})
    if(NOT one_status EQUAL 0 OR NOT one_err STREQUAL "")
        message(FATAL_ERROR "${name}: status ${one_status}, standard error [${one_err}]")
    endif()
    string(APPEND joined "${one_out}")
    set(reversed "${one_out}${reversed}")
endforeach()

demos_full_run_closing(expected closing)
if(NOT joined STREQUAL expected)
    demos_first_difference(where "${expected}" "${joined}")
    message(FATAL_ERROR "${names} one by one differ from the full transcript at ${where}")
endif()
list(LENGTH names count)
message(STATUS "${count} runs one by one give the full transcript")

set(reversed_names ${names})
list(REVERSE reversed_names)
demos_run(backwards INPUT "${INPUT}" ARGS ${reversed_names})
demos_expect(backwards "${reversed}" "${reversed_names} in one run")
