# The installed annotate-run works from the prefix: `cmake --install` of this
# build, then the link in bin/ runs the installed rational-demo (this build
# is Debug) under gdb, with the helpers built from the installed C sources
# and a step page made from the installed template. Its notes are those of
# the tool in the sources on the same program.
#   cmake -DBUILD_DIR=... -DPREFIX=<scratch folder> -DBINDIR=bin -DTOOL=<tools/annotate-run>
#         -DGDB=... -DPYTHON=... -P check_installed.cmake
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${PREFIX}/install"
                OUTPUT_VARIABLE log ERROR_VARIABLE log RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "cmake --install failed with status ${status}:\n${log}")
endif()

set(program "${PREFIX}/install/${BINDIR}/rational-demo")
# Its own cache, so that the helpers are built from the installed sources.
execute_process(COMMAND ${CMAKE_COMMAND} -E env XDG_CACHE_HOME=${PREFIX}/cache
                        "${PREFIX}/install/${BINDIR}/annotate-run" --gdb "${GDB}" --pages "${PREFIX}/pages"
                        "${program}" testPlus
                OUTPUT_VARIABLE installed ERROR_VARIABLE installed_err RESULT_VARIABLE installed_status)
execute_process(COMMAND ${CMAKE_COMMAND} -E env XDG_CACHE_HOME=${PREFIX}/cache
                        "${PYTHON}" "${TOOL}" --gdb "${GDB}" "${program}" testPlus
                OUTPUT_VARIABLE sources ERROR_VARIABLE sources_err RESULT_VARIABLE sources_status)
if(NOT installed_status EQUAL 0)
    message(FATAL_ERROR "the installed annotate-run: status ${installed_status}\n${installed_err}")
elseif(NOT sources_status EQUAL 0)
    message(FATAL_ERROR "the sources' annotate-run: status ${sources_status}\n${sources_err}")
elseif(NOT installed MATCHES "\n# " OR NOT installed STREQUAL sources)
    message(FATAL_ERROR "the installed annotate-run's notes are not the sources':\n${installed}")
elseif(NOT EXISTS "${PREFIX}/pages/testPlus.html")
    message(FATAL_ERROR "the installed annotate-run made no step page")
endif()
# Its link to the guide's section leads to the installed guide's page.
file(READ "${PREFIX}/pages/testPlus.html" page)
if(NOT page MATCHES "\"guide\": *\"([^\"#]*reading-the-transcript\\.html)#")
    message(FATAL_ERROR "the installed annotate-run's step page has no link to the guide")
elseif(NOT EXISTS "${PREFIX}/pages/${CMAKE_MATCH_1}")
    message(FATAL_ERROR "the installed step page links to ${CMAKE_MATCH_1}, which is not installed there")
endif()
file(REMOVE_RECURSE "${PREFIX}")
