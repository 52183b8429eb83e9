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
elseif(DEMOS_CL_SYNTAX)
    # cl has AddressSanitizer only, and it does not run beside the run-time
    # checks (/RTC1) of CMake's Debug flags.
    message(STATUS "Sanitizers: AddressSanitizer only, the one that cl has")
    target_compile_options(demos_sanitizers INTERFACE /fsanitize=address)
    string(REGEX REPLACE "/RTC[1csu]+" "" CMAKE_CXX_FLAGS_DEBUG "${CMAKE_CXX_FLAGS_DEBUG}")
else()
    message(FATAL_ERROR "DEMOS_SANITIZE: no sanitizer flags for the ${CMAKE_CXX_COMPILER_ID} compiler")
endif()
