# kestova_add_test(NAME SOURCES file... LIBRARIES target... [ENVIRONMENT VAR=value...])
# Builds one GoogleTest program on the shared test main and registers each of
# its cases with ctest. Cases are listed when ctest runs, so listing them needs
# no display at build time. The shared test main picks the offscreen platform
# on a desktop-sized screen and the folder for pictures a person may look at
# (build/test-output). ENVIRONMENT is set for each case as ctest runs it.
function(kestova_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES;ENVIRONMENT" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE kestova-test-support ${ARG_LIBRARIES})
  set(properties)
  if(ARG_ENVIRONMENT)
    set(properties PROPERTIES ENVIRONMENT "${ARG_ENVIRONMENT}")
  endif()
  gtest_discover_tests(${name}
    TEST_PREFIX "${name}."
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    ${properties})
endfunction()
