# GoogleTest from Debian's source package, so the cross builds compile it
# with their own compiler and C runtime, like the code under test.
set(OSTRELLINE_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest source tree")
if(NOT TARGET gtest)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
    add_subdirectory(${OSTRELLINE_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/_googletest EXCLUDE_FROM_ALL)
endif()
include(GoogleTest)

# ostrelline_add_test(NAME SOURCES... [LIBS libs...])
# One GoogleTest executable; its cases are listed when ctest runs (through
# Wine in the Windows builds), so building never starts the emulator.
function(ostrelline_add_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES} ${ARG_UNPARSED_ARGUMENTS})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} gtest_main)
    # tests/ for the helpers every test program shares (float_bits.h)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 120
        PROPERTIES TIMEOUT 600)
endfunction()

# Debian's third-party hosts and tools here (Ardour's and qtractor's scanners,
# lv2apply, jalv, ZamEQ2's CLAP) are programs and libraries of the build
# machine: they load the plug-ins of a native build only. A cross build's
# tests check the same files through our own hosts, built for its target
# (with lilv for its architecture for LV2).
if(CMAKE_CROSSCOMPILING)
    set(OSTRELLINE_NATIVE_HOSTS OFF)
else()
    set(OSTRELLINE_NATIVE_HOSTS ON)
endif()

# ostrelline_add_display_test(NAME SOURCES... [LIBS libs...])
# A GoogleTest program that opens windows: one test that runs the whole
# program on an X server of its own (cmake/with-xvfb), through Wine on that
# display in the Windows builds, with the test window helper
# (tests/host_window.h) linked.
function(ostrelline_add_display_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES} ${ARG_UNPARSED_ARGUMENTS})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} ostrelline_test_window gtest_main)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    add_test(NAME ${name}
        COMMAND sh ${PROJECT_SOURCE_DIR}/cmake/with-xvfb 2560x1600 ${CMAKE_CROSSCOMPILING_EMULATOR}
            $<TARGET_FILE:${name}>)
    set_tests_properties(${name} PROPERTIES TIMEOUT 600 ENVIRONMENT OSTRELLINE_WINE_DISPLAY=1)
endfunction()
