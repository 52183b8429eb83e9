# GoogleTest: the installed one when there is one, else built here from its
# sources with the project's own compiler and standard library, which a
# cross build or a libc++ build needs. Its sources are downloaded, or taken
# from the folder named by FETCHCONTENT_SOURCE_DIR_GOOGLETEST (Debian's
# googletest package puts them in /usr/src/googletest); a build that must not
# use the installed one sets FETCHCONTENT_TRY_FIND_PACKAGE_MODE=NEVER.
include(FetchContent)
FetchContent_Declare(googletest
    URL https://github.com/google/googletest/archive/refs/tags/release-1.12.1.tar.gz
    URL_HASH SHA256=81964fe578e9bd7c94dfdb09c8e4d6e6759e19967e397dbea48d1c10e45d0df2
    FIND_PACKAGE_ARGS NAMES GTest)
# When built here: GoogleTest alone (no GoogleMock), not installed with the
# programs, and with the C runtime that CMake gives the project's own targets
# on Windows rather than one of its choosing.
set(BUILD_GMOCK OFF CACHE BOOL "Build GoogleMock with GoogleTest")
set(INSTALL_GTEST OFF CACHE BOOL "Install GoogleTest with the project")
set(gtest_force_shared_crt ON CACHE BOOL "GoogleTest uses the project's C runtime")
FetchContent_MakeAvailable(googletest)
