# `cmake --install` puts the programs in bin/ and the README, the LICENSE
# and the guided reading, with its charts and step pages, in the
# documentation folder, laid out as in the sources so that every link
# between them holds; the README and the guide are the sources' text after
# a note on running their commands from the prefix, and every program the
# note names is installed where it says. The installed rational-demo writes
# the expected transcript; with ANNOTATE_RUN, the installed annotate-run
# answers --help and --version (annotate-run VERSION) from its installed
# package.
#   cmake -DBUILD_DIR=... -DCONFIG=... -DPREFIX=<scratch folder> -DBINDIR=bin
#         -DDOCDIR=share/doc/NAME -DPROGRAMS=<names> -DEXE_SUFFIX=...
#         -DSOURCE_DIR=... -DINPUT=file -DEXPECTED=file [-DANNOTATE_RUN=ON -DVERSION=...]
#         [-DEMULATOR=...] -P check_install.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/run_program.cmake)

file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${PREFIX}" --config "${CONFIG}"
                OUTPUT_VARIABLE log ERROR_VARIABLE log RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "cmake --install failed with status ${status}:\n${log}")
endif()

foreach(installed IN LISTS PROGRAMS)
    if(NOT EXISTS "${PREFIX}/${BINDIR}/${installed}${EXE_SUFFIX}")
        message(FATAL_ERROR "not installed: ${BINDIR}/${installed}${EXE_SUFFIX}\n${log}")
    endif()
endforeach()
# The README and the guide, and every file they link to (the guide's
# charts and step pages, the README's guide) where their links say.
set(links_checked 0)
foreach(document README.md docs/reading-the-transcript.md)
    if(NOT EXISTS "${PREFIX}/${DOCDIR}/${document}")
        message(FATAL_ERROR "not installed: ${DOCDIR}/${document}\n${log}")
    endif()
    file(READ "${PREFIX}/${DOCDIR}/${document}" text)
    file(READ "${SOURCE_DIR}/${document}" source_text)
    string(REGEX MATCH "^> \\*\\*This is the installed copy\\.\\*\\*[^\n]*\n" note "${text}")
    if(NOT note OR NOT text STREQUAL "${note}\n${source_text}")
        message(SEND_ERROR "${DOCDIR}/${document} is not the sources' text after a note on the installed copy")
    endif()
    string(REGEX MATCHALL "`${BINDIR}/[^`]+`" named "${note}")
    if(NOT named)
        message(SEND_ERROR "the note of ${DOCDIR}/${document} names no program in ${BINDIR}")
    endif()
    foreach(program IN LISTS named)
        string(REPLACE "`" "" program "${program}")
        string(REGEX REPLACE "-demo$" "-demo${EXE_SUFFIX}" program "${program}")
        if(program MATCHES "annotate-run$" AND NOT ANNOTATE_RUN)
            continue()
        endif()
        if(NOT EXISTS "${PREFIX}/${program}")
            message(SEND_ERROR "the note of ${DOCDIR}/${document} names ${program}, which is not installed")
        endif()
    endforeach()
    get_filename_component(folder "${DOCDIR}/${document}" DIRECTORY)
    # Links within the documents: no scheme (https:), no anchor alone, none
    # in code (a lambda's [](Rational r) is no link). The brackets are taken
    # out first: a list element that holds one is not split at its semicolons.
    string(REGEX REPLACE "```[^`]*```" "" text "${text}")
    string(REGEX REPLACE "`[^`]*`" "" text "${text}")
    string(REPLACE "[" "<" text "${text}")
    string(REPLACE "]" ">" text "${text}")
    string(REGEX MATCHALL ">\\([^):#;]+[)#]" links "${text}")
    foreach(link IN LISTS links)
        string(REGEX REPLACE "^>\\((.*).$" "\\1" target "${link}")
        math(EXPR links_checked "${links_checked} + 1")
        if(NOT EXISTS "${PREFIX}/${folder}/${target}")
            message(SEND_ERROR "${DOCDIR}/${document} links to ${target}, which is not installed")
        endif()
    endforeach()
endforeach()
if(links_checked LESS 10)
    message(SEND_ERROR "only ${links_checked} links found in the installed documents")
endif()

# The guide's page: the note where the sources' page leaves room for it,
# and every file it links to or shows installed.
set(page "${DOCDIR}/docs/reading-the-transcript.html")
file(READ "${PREFIX}/${page}" text)
file(READ "${SOURCE_DIR}/docs/reading-the-transcript.html" source_text)
string(REGEX MATCH "<aside class=\"installed\" role=\"note\"><p><strong>This is the installed copy\\.</strong>[^\n]*</aside>"
       note "${text}")
string(REPLACE "<!-- the installed copy's note -->" "${note}" expected_page "${source_text}")
if(NOT note OR NOT text STREQUAL expected_page)
    message(SEND_ERROR "${page} is not the sources' page with the installed copy's note")
endif()
string(REGEX MATCHALL "(href|src)=\"[^\":#]+[\"#]" links "${text}")
foreach(link IN LISTS links)
    string(REGEX REPLACE "^[a-z]+=\"(.*).$" "\\1" target "${link}")
    if(NOT EXISTS "${PREFIX}/${DOCDIR}/docs/${target}")
        message(SEND_ERROR "${page} links to ${target}, which is not installed")
    endif()
endforeach()
list(LENGTH links page_links)
if(page_links LESS 20)
    message(SEND_ERROR "only ${page_links} links found in ${page}")
endif()

file(READ "${PREFIX}/${DOCDIR}/LICENSE" license)
if(NOT license MATCHES "^MIT License\n\nCopyright \\(c\\) [0-9]+ the traced-cpp-demos authors\n")
    message(SEND_ERROR "${DOCDIR}/LICENSE is not the MIT licence of the traced-cpp-demos authors")
endif()

# The link in bin/ leads to the script, which finds its package beside it.
if(ANNOTATE_RUN)
    execute_process(COMMAND "${PREFIX}/${BINDIR}/annotate-run" --help
                    OUTPUT_VARIABLE tool_out ERROR_VARIABLE tool_err RESULT_VARIABLE tool_status)
    if(NOT tool_status EQUAL 0 OR NOT tool_out MATCHES "^usage: annotate-run ")
        message(SEND_ERROR "the installed annotate-run --help: status ${tool_status}\n${tool_out}${tool_err}")
    endif()
    execute_process(COMMAND "${PREFIX}/${BINDIR}/annotate-run" --version
                    OUTPUT_VARIABLE tool_out ERROR_VARIABLE tool_err RESULT_VARIABLE tool_status)
    if(NOT tool_status EQUAL 0 OR NOT tool_out STREQUAL "annotate-run ${VERSION}\n")
        message(SEND_ERROR "the installed annotate-run --version: status ${tool_status}, not 'annotate-run ${VERSION}'"
                           "\n${tool_out}${tool_err}")
    endif()
endif()

set(PROGRAM "${PREFIX}/${BINDIR}/rational-demo${EXE_SUFFIX}")
demos_run(installed INPUT "${INPUT}")
demos_read(expected "${EXPECTED}")
demos_expect(installed "${expected}" "the installed rational-demo")
file(REMOVE_RECURSE "${PREFIX}")
