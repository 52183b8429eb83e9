# Each "`PROGRAM CHECK` prints lines A-B" that the guided reading says is
# true: run alone, the check writes exactly those lines of the full run.
#   cmake -DPAGE=... -DGOLDEN=<folder> -DBIN_DIR=... -DEXE_SUFFIX=...
#         [-DEMULATOR=...] -P check_guide_commands.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/run_program.cmake)

# The full run each program's lines are counted in, and its input.
set(rational-demo_full rational-demo.1234)
set(friend-demo_full friend-demo)

set(claim_pattern "`(echo [0-9 ]+\\| )?(rational-demo|friend-demo) ([A-Za-z]+)` prints lines ([0-9]+)-([0-9]+)")
file(STRINGS "${PAGE}" claims REGEX "${claim_pattern}")
set(checked 0)
foreach(claim IN LISTS claims)
    string(REGEX MATCH "${claim_pattern}" claim "${claim}")
    set(program ${CMAKE_MATCH_2})
    set(check ${CMAKE_MATCH_3})
    set(first ${CMAKE_MATCH_4})
    set(last ${CMAKE_MATCH_5})
    set(full ${${program}_full})

    file(STRINGS "${GOLDEN}/${full}.expected" lines)
    math(EXPR first_index "${first} - 1")
    math(EXPR count "${last} - ${first} + 1")
    list(SUBLIST lines ${first_index} ${count} claimed)
    list(JOIN claimed "\n" expected)
    set(expected "${expected}\n")

    set(PROGRAM "${BIN_DIR}/${program}${EXE_SUFFIX}")
    demos_run(run INPUT "${GOLDEN}/${full}.input" ARGS ${check})
    demos_expect(run "${expected}" "the guide says `${program} ${check}` prints lines ${first}-${last}")
    math(EXPR checked "${checked} + 1")
endforeach()
if(checked EQUAL 0)
    message(FATAL_ERROR "${PAGE}: no command with its lines found")
endif()
message(STATUS "${checked} commands print the lines the guide says")
