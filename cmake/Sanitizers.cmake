# AddressSanitizer (leak detection included) and UndefinedBehaviorSanitizer,
# carried by an INTERFACE target that every target links privately. Any
# report ends the program with a failure, so no finding passes unnoticed.
add_library(demos_sanitizers INTERFACE)
if(NOT DEMOS_SANITIZE)
    return()
endif()
if(DEMOS_GNU_SYNTAX)
    set(_demos_sanitizer_flags -fsanitize=address,undefined -fno-sanitize-recover=all)
    target_compile_options(demos_sanitizers INTERFACE ${_demos_sanitizer_flags} -fno-omit-frame-pointer)
    target_link_options(demos_sanitizers INTERFACE ${_demos_sanitizer_flags})
    # The sanitizers' runtimes are libraries of their own; clang's are in a
    # package that Debian's clang only recommends (libclang-common-N-dev does).
    include(CheckCXXSourceCompiles)
    set(CMAKE_REQUIRED_FLAGS "-fsanitize=address,undefined")
    set(CMAKE_REQUIRED_LINK_OPTIONS ${_demos_sanitizer_flags})
    check_cxx_source_compiles("int main() { return 0; }" DEMOS_SANITIZERS_LINK)
    unset(CMAKE_REQUIRED_FLAGS)
    unset(CMAKE_REQUIRED_LINK_OPTIONS)
    if(NOT DEMOS_SANITIZERS_LINK)
        string(REGEX MATCH "^[0-9]+" _demos_major "${CMAKE_CXX_COMPILER_VERSION}")
        if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
            set(_demos_runtime_packages "libclang-rt-${_demos_major}-dev")
        else()
            set(_demos_runtime_packages "libasan8 libubsan1 (the ones that go with g++ ${_demos_major})")
        endif()
        demos_missing("  The sanitizers' runtime libraries cannot be linked.\n    On Debian or Ubuntu: sudo apt-get "
                      "install ${_demos_runtime_packages}")
    endif()
elseif(DEMOS_CL_SYNTAX)
    # cl has AddressSanitizer only, and it does not run beside the run-time
    # checks (/RTC1) of CMake's Debug flags.
    message(STATUS "Sanitizers: AddressSanitizer only, the one that cl has")
    target_compile_options(demos_sanitizers INTERFACE /fsanitize=address)
    string(REGEX REPLACE "/RTC[1csu]+" "" CMAKE_CXX_FLAGS_DEBUG "${CMAKE_CXX_FLAGS_DEBUG}")
else()
    message(FATAL_ERROR "DEMOS_SANITIZE: no sanitizer flags for the ${CMAKE_CXX_COMPILER_ID} compiler")
endif()
