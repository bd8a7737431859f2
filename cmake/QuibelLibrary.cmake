# quibel_library(NAME SOURCES ... [PUBLIC deps ...] [PRIVATE deps ...])
#
# One static library per folder. Its users include its headers as
# "<folder>/<header>.h", and only they can: each library exports an include
# root of its own that holds nothing but a link to its folder, so a header of
# a layer that a target does not link is not found and the build refuses it.
function(quibel_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC;PRIVATE" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  get_filename_component(folder "${CMAKE_CURRENT_SOURCE_DIR}" NAME)
  set(root "${PROJECT_BINARY_DIR}/include-roots/${folder}")
  file(MAKE_DIRECTORY "${root}")
  file(CREATE_LINK "${CMAKE_CURRENT_SOURCE_DIR}" "${root}/${folder}" SYMBOLIC)
  target_include_directories(${name} PUBLIC "${root}")
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
endfunction()
