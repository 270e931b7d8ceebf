# kestova_add_library(FOLDER LINKS target... [EXCLUDE file...])
# Builds the folder's sources into the library kestova-FOLDER. LINKS names the
# floors below it (and the Qt modules) that it uses; the order of the floors is
# in src/README.md and scripts/check-floors holds the includes to it.
function(kestova_add_library folder)
  cmake_parse_arguments(ARG "" "" "LINKS;EXCLUDE" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp"
       "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  foreach(excluded IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM sources "${CMAKE_CURRENT_SOURCE_DIR}/${excluded}")
  endforeach()
  add_library(kestova-${folder} STATIC ${sources})
  target_include_directories(kestova-${folder} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  target_link_libraries(kestova-${folder} PUBLIC ${ARG_LINKS})
endfunction()
