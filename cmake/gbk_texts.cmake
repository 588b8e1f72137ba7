# Writes OUTPUT: INPUT (UTF-8) converted to GBK by ICONV, with every byte
# outside ASCII as an octal escape, so that any compiler reads the file as
# it reads ASCII and puts the bytes into the program unchanged.
#   cmake -DICONV=iconv -DINPUT=texts.inc -DOUTPUT=texts_gbk.inc -P gbk_texts.cmake
get_filename_component(folder "${OUTPUT}" DIRECTORY)
file(MAKE_DIRECTORY "${folder}")
execute_process(COMMAND "${ICONV}" -f UTF-8 -t GBK "${INPUT}"
  OUTPUT_FILE "${OUTPUT}.tmp" RESULT_VARIABLE status ERROR_VARIABLE message)
if(NOT status EQUAL 0)
  file(REMOVE "${OUTPUT}.tmp")
  message(FATAL_ERROR "iconv could not convert ${INPUT} to GBK: ${message}")
endif()
file(READ "${OUTPUT}.tmp" hex HEX)
file(REMOVE "${OUTPUT}.tmp")

string(REGEX MATCHALL ".." bytes "${hex}")
set(text "// Made from ${INPUT} by cmake/gbk_texts.cmake; do not edit.\n")
foreach(byte IN LISTS bytes)
  math(EXPR value "0x${byte}")
  if(value GREATER_EQUAL 128)
    math(EXPR high "${value} / 64")
    math(EXPR middle "(${value} / 8) % 8")
    math(EXPR low "${value} % 8")
    string(APPEND text "\\${high}${middle}${low}")
  else()
    string(ASCII ${value} character)
    string(APPEND text "${character}")
  endif()
endforeach()
file(WRITE "${OUTPUT}" "${text}")
