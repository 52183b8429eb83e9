# `cmake --install` puts the programs in bin/ and the guided reading, with
# its charts and step pages, in the documentation folder, and the installed rational-demo writes the expected
# transcript.
#   cmake -DBUILD_DIR=... -DCONFIG=... -DPREFIX=<scratch folder> -DBINDIR=bin
#         -DDOCDIR=share/doc/NAME -DPROGRAMS=<names> -DEXE_SUFFIX=...
#         -DINPUT=file -DEXPECTED=file [-DEMULATOR=...] -P check_install.cmake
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
# The guide, the charts it shows beside the checks and the step pages it links to, in
# the folders it links them from.
foreach(document reading-the-transcript.md charts/rational-demo/testPlus.svg charts/friend-demo/friendClass.svg
                 steps/rational-demo/testPlus.html steps/friend-demo/friendClass.html)
    if(NOT EXISTS "${PREFIX}/${DOCDIR}/${document}")
        message(FATAL_ERROR "not installed: ${DOCDIR}/${document}\n${log}")
    endif()
endforeach()

set(PROGRAM "${PREFIX}/${BINDIR}/rational-demo${EXE_SUFFIX}")
demos_run(installed INPUT "${INPUT}")
demos_read(expected "${EXPECTED}")
demos_expect(installed "${expected}" "the installed rational-demo")
file(REMOVE_RECURSE "${PREFIX}")
