# The command line's answers that run nothing: --help and -h write a usage on
# standard output, --list the checks, --version the name and version, and a
# word that is neither an option nor a check's name is refused before
# anything runs, with the check it is close to, if any. After --, every
# word is a check's name. NAME is the program's, which its lines use.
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
        message(SEND_ERROR "${option}: the usage does not start with 'usage: ${NAME}' or does not name --list:\n"
                           "${help_out}")
    endif()
    foreach(mention "${USAGE_MENTIONS}" "Exit status: 0 after the run" "--version" "--headings")
        string(FIND "${help_out}" "${mention}" at)
        if(at EQUAL -1)
            message(SEND_ERROR "${option}: the usage does not say '${mention}'")
        endif()
    endforeach()
endforeach()

demos_run(version ARGS --version)
if(NOT version_status EQUAL 0 OR NOT version_err STREQUAL ""
   OR NOT version_out MATCHES "^${NAME} [0-9]+\\.[0-9]+\\.[0-9]+\n$")
    message(SEND_ERROR "--version: status ${version_status}, not one line '${NAME} VERSION': "
                       "[${version_out}${version_err}]")
endif()

# -- ends the options: the words after it are names, even one that looks
# like an option; -- alone runs what no word at all runs.
demos_run(alone ARGS ${CHECK})
demos_run(after ARGS -- ${CHECK})
demos_expect(after "${alone_out}" "-- ${CHECK}")
demos_run(full)
demos_run(bare ARGS --)
demos_expect(bare "${full_out}" "--")

demos_run(list ARGS --list)
string(FIND "${list_out}" "\n${CHECK} " at)
if(NOT list_status EQUAL 0 OR NOT list_err STREQUAL "" OR at EQUAL -1)
    message(SEND_ERROR "--list: status ${list_status}, no line for ${CHECK}:\n${list_out}${list_err}")
endif()

# Each case: the words given (split at commas), the one the message must
# name, and the check or option it must suggest (none when empty). A bad
# word after a good one still stops the run before the good one writes a
# line. Names and options match exactly: one that differs in case, or by a
# letter or two, is only suggested, and one three letters off is not; a word
# that starts with '-' is compared with the long options, but after -- it is
# a name like any other.
string(TOLOWER "${CHECK}" lowered)
string(TOUPPER "${CHECK}" capitals)
string(SUBSTRING "${CHECK}" 1 -1 first_letter_dropped)
string(SUBSTRING "${CHECK}" 2 -1 two_letters_dropped)
string(SUBSTRING "${CHECK}" 3 -1 three_letters_dropped)
set(cases
    "--bogus|--bogus|"
    "-|-|"
    "--,--|--|"
    "--,--help|--help|"
    "--list=all|--list=all|"
    "--lsit|--lsit|--list"
    "-list|-list|--list"
    "--Version|--Version|--version"
    "--heading|--heading|--headings"
    "--VERSION|--VERSION|--version"
    "--he|--he|--help"
    "--l|--l|"
    "--versionxyz|--versionxyz|"
    "--,--lsit|--lsit|"
    "--,--headings|--headings|"
    "-x|-x|"
    "nosuchcheck|nosuchcheck|"
    "${CHECK}x|${CHECK}x|${CHECK}"
    "${CHECK},nosuchcheck|nosuchcheck|"
    "${lowered}|${lowered}|${CHECK}"
    "${capitals}|${capitals}|${CHECK}"
    "${first_letter_dropped}|${first_letter_dropped}|${CHECK}"
    "${two_letters_dropped}|${two_letters_dropped}|${CHECK}"
    "${three_letters_dropped}|${three_letters_dropped}|"
    "${CHECK}xyz|${CHECK}xyz|")
foreach(case IN LISTS cases)
    string(REPLACE "|" ";" case "${case}")
    list(POP_BACK case suggested)
    list(POP_BACK case word)
    string(REPLACE "," ";" case "${case}")
    demos_run(bad ARGS ${case})
    string(REGEX MATCHALL "\n" newlines "${bad_err}")
    list(LENGTH newlines lines)
    string(FIND "${bad_err}" "'${word}'" names_word)
    string(FIND "${bad_err}" "--help" hints_help)
    string(FIND "${bad_err}" "did you mean" suggests)
    if(NOT bad_status EQUAL 2)
        message(SEND_ERROR "[${case}]: status ${bad_status}, expected 2; standard output [${bad_out}], "
                           "standard error [${bad_err}]")
    elseif(NOT bad_out STREQUAL "")
        message(SEND_ERROR "[${case}]: wrote to standard output:\n${bad_out}")
    elseif(NOT lines EQUAL 1 OR NOT bad_err MATCHES "^${NAME}: " OR names_word EQUAL -1 OR hints_help EQUAL -1)
        message(SEND_ERROR "[${case}]: standard error is not one line from ${NAME} naming '${word}' with a hint to "
                           "--help: [${bad_err}]")
    elseif(suggested AND NOT bad_err MATCHES "; did you mean ${suggested}\\?")
        message(SEND_ERROR "[${case}]: does not suggest ${suggested}: [${bad_err}]")
    elseif(NOT suggested AND NOT suggests EQUAL -1)
        message(SEND_ERROR "[${case}]: suggests a name for a word close to none: [${bad_err}]")
    endif()
endforeach()
