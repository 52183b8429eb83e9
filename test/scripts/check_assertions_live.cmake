# The checks of rational-demo assert their results in every build. An
# assertion that NDEBUG dropped leaves no condition text in the program, so
# each condition must be found, word for word, in the binary: as narrow text
# (GCC, Clang, MinGW) or as UTF-16 text (Visual C++'s runtime takes wide
# strings).
#   cmake -DPROGRAM=... [-DHELPER=<test-helper> -DEMULATOR=... -DWORK_DIR=...]
#         -P check_assertions_live.cmake
# With HELPER, the check reads a UTF-16LE copy of the program made by the
# helper, in which no narrow text is left: a test of the UTF-16 search.
cmake_minimum_required(VERSION 3.25)

set(conditions
    "(r1.getNom() == 0) && (r1.getDenom() == 1)"
    "(r2.getNom() == 2) && (r2.getDenom() == 3)"
    "(r3.getNom() == 5) && (r3.getDenom() == 1)"
    "(pr1->getNom() == 0) && (pr1->getDenom() == 1)"
    "(pr2->getNom() == 2) && (pr2->getDenom() == 3)"
    "(pr3->getNom() == 5) && (pr3->getDenom() == 1)"
    "(r.getNom() == 1) && (r.getDenom() == 3)"
    "(pr->getNom() == 1) && (pr->getDenom() == 3)"
    "(r1.getNom() == 4) && (r1.getDenom() == 5)"
    "(r2.getNom() == 2) && (r2.getDenom() == 1)"
    "(r3.getNom() == 4) && (r3.getDenom() == 5)"
    "(r4.getNom() == -2) && (r4.getDenom() == 1)"
    "(r1.getNom() == 1) && (r1.getDenom() == 2)"
    "(r2.getNom() == 3) && (r2.getDenom() == 5)"
    "(pr->getNom() == 1) && (pr->getDenom() == 2)"
    "(r.getNom() == 1) && (r.getDenom() == 5)")

set(binary "${PROGRAM}")
if(HELPER)
    file(MAKE_DIRECTORY "${WORK_DIR}")
    set(binary "${WORK_DIR}/program.utf16le")
    execute_process(COMMAND ${EMULATOR} ${HELPER} utf16le "${PROGRAM}" program.utf16le
                    WORKING_DIRECTORY "${WORK_DIR}" RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "test-helper utf16le: status ${status}")
    endif()
endif()

# The program's texts that hold a getter's call, read both ways.
file(STRINGS "${binary}" narrow REGEX "getNom")
file(STRINGS "${binary}" wide REGEX "getNom" ENCODING UTF-16LE)

foreach(condition IN LISTS conditions)
    set(found OFF)
    foreach(text IN LISTS narrow wide)
        string(FIND "${text}" "${condition}" at)
        if(NOT at EQUAL -1)
            set(found ON)
            break()
        endif()
    endforeach()
    if(NOT found)
        message(SEND_ERROR "assertion not in the program: ${condition}")
    endif()
endforeach()
if(HELPER)
    file(REMOVE_RECURSE "${WORK_DIR}")
    if(narrow)
        message(FATAL_ERROR "the UTF-16LE copy still holds narrow text: ${narrow}")
    endif()
endif()
