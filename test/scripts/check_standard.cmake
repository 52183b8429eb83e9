# The C++ standard is chosen at configure time: -DCMAKE_CXX_STANDARD=20
# reaches every compile command, no value leaves C++17, and one below 17
# is refused. A value left in the build folder's cache by an earlier
# configuration is told with its fix, --fresh, which returns to C++17.
#   cmake -DSOURCE_DIR=... -DWORK_DIR=<scratch folder> -DGENERATOR=<Ninja or a
#         Makefiles generator> -DCXX_COMPILER=... -P check_standard.cmake
cmake_minimum_required(VERSION 3.25)

# Configures the programs alone into a scratch folder; sets VAR_status,
# VAR_log and VAR_commands (the compile commands' text). With FROM, in the
# folder of an earlier configuration, cache and all.
function(configure var)
    cmake_parse_arguments(PARSE_ARGV 1 ARG "" "FROM" "")
    if(ARG_FROM)
        set(build "${WORK_DIR}/${ARG_FROM}")
    else()
        set(build "${WORK_DIR}/${var}")
        file(REMOVE_RECURSE "${build}")
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -S "${SOURCE_DIR}" -B "${build}" -G "${GENERATOR}"
                            -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DDEMOS_BUILD_TESTS=OFF
                            -DCMAKE_EXPORT_COMPILE_COMMANDS=ON ${ARG_UNPARSED_ARGUMENTS}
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
foreach(old 98 14)
    configure(too_old -DCMAKE_CXX_STANDARD=${old})
    if(too_old_status EQUAL 0 OR NOT too_old_log MATCHES "need C\\+\\+17 or later")
        message(FATAL_ERROR "C++${old} was not refused:\n${too_old_log}")
    endif()
endforeach()

# C++14 given once, then no value: the cache keeps 14, and the error names
# the way out; --fresh takes it.
configure(stale FROM too_old)
if(stale_status EQUAL 0 OR NOT stale_log MATCHES "CMAKE_CXX_STANDARD is 14.*CMakeCache.txt.*--fresh")
    message(FATAL_ERROR "a C++14 left in the cache was not told with --fresh:\n${stale_log}")
endif()
configure(fresh FROM stale --fresh)
expect_standard(fresh 17)
# C++20 given once, then no value: the build stays C++20, and says so.
configure(kept FROM chosen)
expect_standard(kept 20)
if(NOT kept_log MATCHES "C\\+\\+20, as CMAKE_CXX_STANDARD says in this build folder's cache; --fresh")
    message(FATAL_ERROR "a C++20 kept from the cache was not told:\n${kept_log}")
endif()
if(default_log MATCHES "CMAKE_CXX_STANDARD says")
    message(FATAL_ERROR "a fresh configuration speaks of a cached standard:\n${default_log}")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
