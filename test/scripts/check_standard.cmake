# The C++ standard is chosen at configure time: -DCMAKE_CXX_STANDARD=20
# reaches every compile command, no value leaves C++17, and one below 17
# is refused.
#   cmake -DSOURCE_DIR=... -DWORK_DIR=<scratch folder> -DGENERATOR=<Ninja or a
#         Makefiles generator> -DCXX_COMPILER=... -P check_standard.cmake
cmake_minimum_required(VERSION 3.25)

# Configures the programs alone into a scratch folder; sets VAR_status and
# VAR_commands (the compile commands' text).
function(configure var)
    set(build "${WORK_DIR}/${var}")
    file(REMOVE_RECURSE "${build}")
    execute_process(COMMAND ${CMAKE_COMMAND} -S "${SOURCE_DIR}" -B "${build}" -G "${GENERATOR}"
                            -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DDEMOS_BUILD_TESTS=OFF
                            -DCMAKE_EXPORT_COMPILE_COMMANDS=ON ${ARGN}
                    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
    set(${var}_status "${status}" PARENT_SCOPE)
    set(${var}_log "${out}${err}" PARENT_SCOPE)
    set(commands "")
    if(EXISTS "${build}/compile_commands.json")
        file(READ "${build}/compile_commands.json" commands)
    endif()
    set(${var}_commands "${commands}" PARENT_SCOPE)
endfunction()

# "-std=c++20" once for each of the programs' five sources, and no other standard.
function(expect_standard var standard)
    string(REGEX MATCHALL "-std=[a-z+0-9]+" flags "${${var}_commands}")
    list(REMOVE_DUPLICATES flags)
    list(LENGTH flags kinds)
    string(REGEX MATCHALL "-std=c\\+\\+${standard}" wanted "${${var}_commands}")
    list(LENGTH wanted count)
    if(NOT ${var}_status EQUAL 0 OR NOT kinds EQUAL 1 OR count LESS 5)
        message(FATAL_ERROR "${var}: expected -std=c++${standard} on every command, found ${flags}\n${${var}_log}")
    endif()
endfunction()

configure(default)
expect_standard(default 17)
configure(chosen -DCMAKE_CXX_STANDARD=20)
expect_standard(chosen 20)
foreach(old 14 98)
    configure(too_old -DCMAKE_CXX_STANDARD=${old})
    if(too_old_status EQUAL 0 OR NOT too_old_log MATCHES "need C\\+\\+17 or later")
        message(FATAL_ERROR "C++${old} was not refused:\n${too_old_log}")
    endif()
endforeach()
file(REMOVE_RECURSE "${WORK_DIR}")
