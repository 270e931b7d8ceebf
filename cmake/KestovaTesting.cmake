# kestova_add_test(NAME SOURCES file... LIBRARIES target... [PROPERTIES name value...])
# Builds one GoogleTest program on the shared test main and registers each of
# its cases with ctest, each with the given test properties. Cases are listed
# when ctest runs, so listing them needs no display at build time. The shared
# test main picks the offscreen platform on a desktop-sized screen and the
# folder for pictures a person may look at (build/test-output). Each case
# has ctest's limit KESTOVA_TEST_TIMEOUT (seconds), within which its waits
# keep (tests/support/wait_limits.h).
set(KESTOVA_TEST_TIMEOUT 300)

function(kestova_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES;PROPERTIES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE kestova-test-support ${ARG_LIBRARIES})
  gtest_discover_tests(${name}
    TEST_PREFIX "${name}."
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT ${KESTOVA_TEST_TIMEOUT} ${ARG_PROPERTIES})
endfunction()
