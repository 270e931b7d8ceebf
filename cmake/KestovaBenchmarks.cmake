# kestova_add_benchmark(NAME [WIDGETS_MAIN] SOURCES file... LIBRARIES target...)
# Builds one Google Benchmark program. Benchmarks are never run as tests.
# WIDGETS_MAIN gives it the shared main() of benchmarks that show widgets.
function(kestova_add_benchmark name)
  cmake_parse_arguments(ARG "WIDGETS_MAIN" "" "SOURCES;LIBRARIES" ${ARGN})
  if(ARG_WIDGETS_MAIN)
    list(APPEND ARG_SOURCES "${PROJECT_SOURCE_DIR}/bench/widgets_bench_main.cpp")
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE benchmark::benchmark ${ARG_LIBRARIES})
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/bench")
  kestova_use_desktop_screen(${name})
endfunction()

# Windows shown offscreen by `target` go on the desktop-sized screen the tests
# use (see bench_environment.h).
function(kestova_use_desktop_screen target)
  target_compile_definitions(${target} PRIVATE
    KESTOVA_DESKTOP_SCREEN="${PROJECT_SOURCE_DIR}/tests/support/desktop_screen.json")
endfunction()
