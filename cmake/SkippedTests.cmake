# Tests that cannot run here because a tool is missing are still registered,
# so that CTest counts them and its summary lists them as skipped: each is a
# stand-in that prints why and exits with status 0, which its
# SKIP_RETURN_CODE makes a skip (it never runs anything that could pass).
# The stand-ins also carry the reason as a label, and CTest's closing label
# summary shows each reason once, with the number of tests it leaves out.

# demos_add_skipped_test(NAME name REASON text): registers the stand-in.
function(demos_add_skipped_test)
    cmake_parse_arguments(PARSE_ARGV 0 ARG "" "NAME;REASON" "")
    add_test(NAME ${ARG_NAME} COMMAND ${CMAKE_COMMAND} -E echo "skipped: ${ARG_REASON}")
    set_tests_properties(${ARG_NAME} PROPERTIES SKIP_RETURN_CODE 0 LABELS "skipped: ${ARG_REASON}")
endfunction()

# demos_find_test_tool(VAR program packages PURPOSE text): finds a program that some
# tests need, as find_program(VAR program) does. When it is missing, sets
# VAR_MISSING to the reason that the stand-ins give (naming the Debian
# packages that install it) and says at configure time which tests are
# left out; PURPOSE names them.
function(demos_find_test_tool var program packages)
    cmake_parse_arguments(PARSE_ARGV 3 ARG "" "PURPOSE" "")
    find_program(${var} ${program})
    if(${var})
        set(${var}_MISSING "" PARENT_SCOPE)
    else()
        set(reason "${program} not found (Debian: apt-get install ${packages})")
        message(STATUS "${reason}: ${ARG_PURPOSE} are skipped")
        set(${var}_MISSING "${reason}" PARENT_SCOPE)
    endif()
endfunction()

# demos_add_test(NAME name [ON_HOST] [NEEDS var...] COMMAND command...):
# add_test, or the stand-in when a program the test needs is missing: one
# found with demos_find_test_tool and named in NEEDS, or the emulator that
# runs a cross build's programs (DEMOS_EMULATOR, found the same way), which
# every test needs but those ON_HOST, which run none of the build's programs.
function(demos_add_test)
    cmake_parse_arguments(PARSE_ARGV 0 ARG "ON_HOST" "NAME" "NEEDS;COMMAND")
    if(NOT ARG_ON_HOST)
        list(APPEND ARG_NEEDS DEMOS_EMULATOR)
    endif()
    foreach(var IN LISTS ARG_NEEDS)
        if(${var}_MISSING)
            demos_add_skipped_test(NAME ${ARG_NAME} REASON "${${var}_MISSING}")
            return()
        endif()
    endforeach()
    add_test(NAME ${ARG_NAME} COMMAND ${ARG_COMMAND})
endfunction()
