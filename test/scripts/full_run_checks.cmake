# Included, after run_program.cmake, by the cmake -P scripts that compare the
# full run with runs of its checks (or demonstrations) by name.
#
# demos_full_run_names(VAR): the names --list gives, in its order, but for
# those it marks as not in the full run.
function(demos_full_run_names var)
    demos_run(list ARGS --list)
    if(NOT list_status EQUAL 0)
        message(FATAL_ERROR "--list: status ${list_status}: ${list_err}")
    endif()
    string(REGEX MATCHALL "[^\n]+" entries "${list_out}")
    set(names "")
    foreach(entry IN LISTS entries)
        if(NOT entry MATCHES "not in the full run")
            string(REGEX MATCH "^[A-Za-z]+" name "${entry}")
            list(APPEND names ${name})
        endif()
    endforeach()
    set(${var} "${names}" PARENT_SCOPE)
endfunction()

# demos_full_run_closing(CHECKS_VAR CLOSING_VAR): ${EXPECTED}'s text split
# into the checks' lines and the closing lines only the full run writes, its
# last FULL_RUN_ONLY lines (none if not given).
function(demos_full_run_closing checks_var closing_var)
    demos_read(checks "${EXPECTED}")
    set(closing "")
    if(FULL_RUN_ONLY)
        foreach(i RANGE 1 ${FULL_RUN_ONLY})
            string(REGEX MATCH "[^\n]*\n$" last "${checks}")
            string(REGEX REPLACE "[^\n]*\n$" "" checks "${checks}")
            set(closing "${last}${closing}")
        endforeach()
    endif()
    set(${checks_var} "${checks}" PARENT_SCOPE)
    set(${closing_var} "${closing}" PARENT_SCOPE)
endfunction()
