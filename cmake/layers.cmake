# Each folder of the program is a layer and a library of its own. A layer
# sees its own headers and those of the layers it uses, through a folder
# of links made for it in the build tree, and nothing else: an include
# against the direction is a file not found, and the build fails.
#
#   sumdrill_layer(NAME USES lower... SOURCES files...)
#
# USES names every layer below that NAME may include, not only the next.
set(SUMDRILL_LAYERS "")
function(sumdrill_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 layer "" "" "USES;SOURCES")
  set(view ${CMAKE_BINARY_DIR}/layers/${name})
  file(MAKE_DIRECTORY ${view})
  foreach(folder ${name} ${layer_USES})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${view}/${folder} SYMBOLIC)
  endforeach()
  add_library(sumdrill_${name} STATIC ${layer_SOURCES})
  target_include_directories(sumdrill_${name} PUBLIC ${view})
  target_compile_options(sumdrill_${name} PRIVATE -finput-charset=UTF-8)
  foreach(used ${layer_USES})
    target_link_libraries(sumdrill_${name} PUBLIC sumdrill_${used})
  endforeach()
  set(SUMDRILL_LAYERS ${SUMDRILL_LAYERS} sumdrill_${name} PARENT_SCOPE)
endfunction()
