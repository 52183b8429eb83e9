# The command line's answers that run nothing: --help and -h write a usage on
# standard output, --list the checks, and a word that is neither an option
# nor a check's name is refused before anything runs.
#   cmake -DPROGRAM=... [-DEMULATOR=...] -DNAME=rational-demo -DCHECK=testPlus
#         -DUSAGE_MENTIONS=<text the usage must hold> -P check_usage.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/run_program.cmake)

foreach(option --help -h)
    demos_run(help ARGS ${option})
    if(NOT help_status EQUAL 0 OR NOT help_err STREQUAL "")
        message(SEND_ERROR "${option}: status ${help_status}, standard error [${help_err}]")
    endif()
    if(NOT help_out MATCHES "^usage: ${NAME} " OR NOT help_out MATCHES "--list")
        message(SEND_ERROR "${option}: the usage does not start with 'usage: ${NAME}' or does not name --list:\n${help_out}")
    endif()
    string(FIND "${help_out}" "${USAGE_MENTIONS}" at)
    if(at EQUAL -1)
        message(SEND_ERROR "${option}: the usage does not say '${USAGE_MENTIONS}'")
    endif()
endforeach()

demos_run(list ARGS --list)
string(FIND "${list_out}" "\n${CHECK} " at)
if(NOT list_status EQUAL 0 OR NOT list_err STREQUAL "" OR at EQUAL -1)
    message(SEND_ERROR "--list: status ${list_status}, no line for ${CHECK}:\n${list_out}${list_err}")
endif()

# Each case: the words given (split at commas), then the one the message
# must name. A bad word after a good one still stops the run before the good
# one writes a line.
set(cases
    "--bogus|--bogus"
    "-|-"
    "--|--"
    "--list=all|--list=all"
    "-x|-x"
    "nosuchcheck|nosuchcheck"
    "${CHECK}x|${CHECK}x"
    "${CHECK},nosuchcheck|nosuchcheck")
string(TOLOWER "${CHECK}" lowered)
list(APPEND cases "${lowered}|${lowered}")
foreach(case IN LISTS cases)
    string(REPLACE "|" ";" case "${case}")
    list(POP_BACK case word)
    string(REPLACE "," ";" case "${case}")
    demos_run(bad ARGS ${case})
    string(REGEX MATCHALL "\n" newlines "${bad_err}")
    list(LENGTH newlines lines)
    string(FIND "${bad_err}" "'${word}'" names_word)
    string(FIND "${bad_err}" "--help" hints_help)
    if(NOT bad_status EQUAL 2)
        message(SEND_ERROR "[${case}]: status ${bad_status}, expected 2")
    elseif(NOT bad_out STREQUAL "")
        message(SEND_ERROR "[${case}]: wrote to standard output:\n${bad_out}")
    elseif(NOT lines EQUAL 1 OR names_word EQUAL -1 OR hints_help EQUAL -1)
        message(SEND_ERROR "[${case}]: standard error is not one line naming '${word}' with a hint to --help: [${bad_err}]")
    endif()
endforeach()
