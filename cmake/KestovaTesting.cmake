# kestova_add_test(NAME SOURCES file... LIBRARIES target...)
# Builds one GoogleTest program on the shared test main and registers each of
# its cases with ctest. Cases are listed when ctest runs, so listing them needs
# no display at build time.
function(kestova_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE kestova-test-support ${ARG_LIBRARIES})
  gtest_discover_tests(${name}
    TEST_PREFIX "${name}."
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;KESTOVA_TEST_OUTPUT_DIR=${CMAKE_BINARY_DIR}/test-output")
endfunction()
