# Makes the Chinese locales that the encoding tests run the program in,
# into the folder OUTPUT (for LOCPATH), with LOCALEDEF. A locale it can't
# make is left out; the tests that need it say so and skip.
#   cmake -DLOCALEDEF=localedef -DOUTPUT=folder -P make_locales.cmake
file(MAKE_DIRECTORY "${OUTPUT}")
foreach(charmap GBK GB18030 GB2312 UTF-8)
  if(charmap STREQUAL "GB2312")
    set(name zh_CN)
  else()
    set(name zh_CN.${charmap})
  endif()
  # localedef warns of slips in the locale sources with status 1, and
  # still makes the locale.
  execute_process(COMMAND "${LOCALEDEF}" -i zh_CN -f ${charmap} "${OUTPUT}/${name}"
    OUTPUT_QUIET ERROR_QUIET RESULT_VARIABLE status)
  if(NOT EXISTS "${OUTPUT}/${name}/LC_CTYPE")
    message(WARNING "localedef could not make ${name} (${status}); its tests will skip")
  endif()
endforeach()
file(WRITE "${OUTPUT}/made" "")
