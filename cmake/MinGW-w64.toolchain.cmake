# Cross-builds Windows programs on Debian with the MinGW-w64 compilers
# (packages g++-mingw-w64-x86-64 and wine), and runs them under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

# The posix-threads variant: the win32 one's standard library has no
# std::mutex, which GoogleTest needs. GoogleTest's sources need the C
# compiler too.
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
find_program(DEMOS_MINGW_CXX ${CMAKE_CXX_COMPILER})
if(NOT DEMOS_MINGW_CXX)
    message(FATAL_ERROR "${CMAKE_CXX_COMPILER} not found: this configuration cross-builds with MinGW-w64. "
                        "On Debian or Ubuntu: sudo apt-get install g++-mingw-w64-x86-64 wine wine64")
endif()

# Headers and libraries of the target only; programs (perl, valgrind) of the host.
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C and C++ runtimes and the threads library linked in, so that each
# .exe runs alone, on a machine without MinGW's DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

# Wine runs the programs, with its own notes on standard error turned off
# (a test reads the program's standard error) and its Windows folders in
# the build tree, apart from the user's.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_COMMAND} -E env WINEDEBUG=-all WINEPREFIX=${CMAKE_BINARY_DIR}/wine)

# Debian's wine64 has no preloader to keep free the addresses that Windows
# reserves, so once in a few thousand starts the randomised address space
# already holds one of them, and Wine ends with status 1 before the
# program runs ("failed to map the shared user data"). With randomisation
# off, every start gets the same layout. Where setarch may not turn it off
# (a container's seccomp rules can forbid it), Wine runs as it is.
execute_process(COMMAND setarch ${CMAKE_HOST_SYSTEM_PROCESSOR} -R true
                RESULT_VARIABLE fixed_layout OUTPUT_QUIET ERROR_QUIET)
if(fixed_layout EQUAL 0)
    list(APPEND CMAKE_CROSSCOMPILING_EMULATOR setarch ${CMAKE_HOST_SYSTEM_PROCESSOR} -R)
endif()
list(APPEND CMAKE_CROSSCOMPILING_EMULATOR wine)
