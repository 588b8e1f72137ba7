# Each folder of the program is a layer and a library of its own. Which
# layer may use which is the table in cmake/layers.txt, read here, and
# nowhere else:
#
#   sumdrill_layer(NAME SOURCES files...)
#
# makes the library of the layer NAME, linked to the layers that its line
# names (PRIVATE, so that a layer gets none of them through another).
# Includes name their folder ("records/student.h") and resolve in the
# source tree; tools/layers_check checks each of them against the table
# before any layer is compiled, and prints the rule that one breaks.
set(SUMDRILL_LAYERS "")
set(SUMDRILL_LAYER_FOLDERS "")
file(STRINGS ${CMAKE_SOURCE_DIR}/cmake/layers.txt layer_lines)
foreach(line IN LISTS layer_lines)
  string(REGEX REPLACE "#.*" "" line "${line}")
  if(line MATCHES "^[ \t]*([a-z_]+):(.*)$")
    set(layer ${CMAKE_MATCH_1})
    string(REGEX REPLACE "[ \t]+" ";" uses "${CMAKE_MATCH_2}")
    list(REMOVE_ITEM uses "")
    set(SUMDRILL_USES_${layer} ${uses})
    list(APPEND SUMDRILL_LAYER_FOLDERS ${layer})
  endif()
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/cmake/layers.txt)

function(sumdrill_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 layer "" "" "SOURCES")
  if(NOT name IN_LIST SUMDRILL_LAYER_FOLDERS)
    message(FATAL_ERROR "${name} is not a layer of cmake/layers.txt")
  endif()
  add_library(sumdrill_${name} STATIC ${layer_SOURCES})
  target_include_directories(sumdrill_${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_options(sumdrill_${name} PRIVATE -finput-charset=UTF-8)
  foreach(used ${SUMDRILL_USES_${name}})
    target_link_libraries(sumdrill_${name} PRIVATE sumdrill_${used})
  endforeach()
  if(TARGET layers_rule)
    add_dependencies(sumdrill_${name} layers_rule)
  endif()
  set(SUMDRILL_LAYERS ${SUMDRILL_LAYERS} sumdrill_${name} PARENT_SCOPE)
endfunction()

# The check, on every build that can run what it builds (not the Windows
# one made on Linux, whose tree the Linux build checks).
if(NOT CMAKE_CROSSCOMPILING)
  add_executable(layers_check ${CMAKE_SOURCE_DIR}/tools/layers_check.cpp)
  set(layer_files "")
  foreach(folder ${SUMDRILL_LAYER_FOLDERS})
    file(GLOB_RECURSE files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp ${CMAKE_SOURCE_DIR}/${folder}/*.h
      ${CMAKE_SOURCE_DIR}/${folder}/*.inc)
    list(APPEND layer_files ${files})
  endforeach()
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/layers_checked
    COMMAND layers_check ${CMAKE_SOURCE_DIR}
    COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/layers_checked
    DEPENDS layers_check ${CMAKE_SOURCE_DIR}/cmake/layers.txt ${layer_files}
    COMMENT "Checking the layers' rule (cmake/layers.txt)")
  add_custom_target(layers_rule DEPENDS ${CMAKE_BINARY_DIR}/layers_checked)
endif()
