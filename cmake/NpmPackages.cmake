# demos_npm_ci(WHAT what FOLDER dir MARKER package LOCK_VARIABLE name MISSING out)
#
# Installs the npm packages of the package.json and package-lock.json in the
# current source folder into FOLDER/node_modules with `npm ci`, again only when
# the lock file has changed (LOCK_VARIABLE, a cache entry, keeps its hash;
# MARKER is a package whose presence says the install is there). From npm's
# cache first, then from the registry, briefly, so that an unreachable one
# costs seconds, not a minute. On failure, out is one line that says why (for
# WHAT, the packages' purpose); else it is empty.
function(demos_npm_ci)
    cmake_parse_arguments(PARSE_ARGV 0 arg "" "WHAT;FOLDER;MARKER;LOCK_VARIABLE;MISSING" "")
    set(${arg_MISSING} "" PARENT_SCOPE)
    configure_file(${CMAKE_CURRENT_SOURCE_DIR}/package.json ${arg_FOLDER}/package.json COPYONLY)
    configure_file(${CMAKE_CURRENT_SOURCE_DIR}/package-lock.json ${arg_FOLDER}/package-lock.json COPYONLY)
    file(SHA256 ${CMAKE_CURRENT_SOURCE_DIR}/package-lock.json lock_hash)
    if(EXISTS ${arg_FOLDER}/node_modules/${arg_MARKER}/package.json AND "${${arg_LOCK_VARIABLE}}" STREQUAL lock_hash)
        return()
    endif()
    message(STATUS "Installing the npm packages for ${arg_WHAT}: npm ci")
    set(npm_ci ${DEMOS_NPM} ci --ignore-scripts --no-audit --no-fund)
    execute_process(COMMAND ${npm_ci} --offline WORKING_DIRECTORY ${arg_FOLDER} TIMEOUT 60
                    RESULT_VARIABLE npm_result OUTPUT_QUIET ERROR_QUIET)
    if(NOT npm_result EQUAL 0)
        execute_process(COMMAND ${npm_ci} --fetch-retries=0 --fetch-timeout=8000 WORKING_DIRECTORY ${arg_FOLDER}
                        TIMEOUT 60 RESULT_VARIABLE npm_result OUTPUT_QUIET ERROR_VARIABLE npm_error)
    endif()
    if(npm_result EQUAL 0)
        set(${arg_LOCK_VARIABLE} ${lock_hash} CACHE INTERNAL "The lock file that npm ci last installed")
        return()
    endif()
    # npm's first line of error says why (ECONNREFUSED, ETIMEDOUT, ENOTFOUND...); its stack, nothing more.
    string(REGEX MATCH "npm (error|ERR!)[^\n]*" npm_why "${npm_error}")
    if(NOT npm_why)
        set(npm_why "${npm_result}")
    endif()
    set(${arg_MISSING} "npm ci could not install the packages for ${arg_WHAT} from npm's cache or the registry: ${npm_why}"
        PARENT_SCOPE)
endfunction()
