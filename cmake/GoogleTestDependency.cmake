# GoogleTest: the installed one when there is one, else built here from its
# sources with the project's own compiler and standard library, which a
# cross build or a libc++ build needs. Its sources are taken from the folder
# named by FETCHCONTENT_SOURCE_DIR_GOOGLETEST (Debian's googletest package
# puts them in /usr/src/googletest), or downloaded when
# DEMOS_DOWNLOAD_GOOGLETEST is on; a build that must not use the installed
# one sets FETCHCONTENT_TRY_FIND_PACKAGE_MODE=NEVER. When neither is to be
# had, the package that brings GoogleTest is named (cmake/MissingPackages.cmake).

# Where no system package has GoogleTest (Windows, macOS), its sources are
# downloaded unless the option says otherwise; on Linux the distribution's
# package is the first choice, and the download must be asked for.
if(CMAKE_HOST_WIN32 OR CMAKE_HOST_APPLE)
    set(_demos_download_default ON)
else()
    set(_demos_download_default OFF)
endif()
option(DEMOS_DOWNLOAD_GOOGLETEST "Download GoogleTest's sources when no GoogleTest is installed"
       ${_demos_download_default})

set(_demos_without_tests "\n    or configure with -DDEMOS_BUILD_TESTS=OFF to leave the tests out")
if(FETCHCONTENT_SOURCE_DIR_GOOGLETEST)
    if(NOT EXISTS "${FETCHCONTENT_SOURCE_DIR_GOOGLETEST}/CMakeLists.txt")
        demos_missing("  GoogleTest's sources, which this configuration builds with its own compiler, are not in "
                      "${FETCHCONTENT_SOURCE_DIR_GOOGLETEST}.\n    On Debian or Ubuntu: sudo apt-get install googletest"
                      "${_demos_without_tests}")
        return()
    endif()
else()
    if(NOT FETCHCONTENT_TRY_FIND_PACKAGE_MODE STREQUAL "NEVER")
        find_package(GTest QUIET)
        if(GTest_FOUND)
            return()
        endif()
    endif()
    if(NOT DEMOS_DOWNLOAD_GOOGLETEST)
        demos_missing("  GoogleTest not found.\n    On Debian or Ubuntu: sudo apt-get install libgtest-dev libgmock-dev"
                      "\n    or configure with -DDEMOS_DOWNLOAD_GOOGLETEST=ON to download its sources"
                      "${_demos_without_tests}")
        return()
    endif()
endif()

include(FetchContent)
if(NOT FETCHCONTENT_SOURCE_DIR_GOOGLETEST)
    # CMake retries a failed download for about a minute and a half.
    message(STATUS "Downloading GoogleTest's sources (DEMOS_DOWNLOAD_GOOGLETEST): on a machine without network "
                   "access this fails, after CMake's retries")
endif()
FetchContent_Declare(googletest
    URL https://github.com/google/googletest/archive/refs/tags/release-1.12.1.tar.gz
    URL_HASH SHA256=81964fe578e9bd7c94dfdb09c8e4d6e6759e19967e397dbea48d1c10e45d0df2)
# When built here: GoogleTest alone (no GoogleMock), not installed with the
# programs, and with the C runtime that CMake gives the project's own targets
# on Windows rather than one of its choosing.
set(BUILD_GMOCK OFF CACHE BOOL "Build GoogleMock with GoogleTest")
set(INSTALL_GTEST OFF CACHE BOOL "Install GoogleTest with the project")
set(gtest_force_shared_crt ON CACHE BOOL "GoogleTest uses the project's C runtime")
FetchContent_MakeAvailable(googletest)
