# Installing the program and its manual, and the Debian package made from
# that installation (cpack -G DEB in the build folder).
include(GNUInstallDirs)

install(TARGETS sumdrill RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Debian keeps manuals and changelogs gzipped; -n leaves out the name and
# time, so the same file always gives the same bytes.
find_program(GZIP_PROGRAM gzip)
function(install_gzipped source destination)
  get_filename_component(name ${source} NAME)
  if(GZIP_PROGRAM)
    add_custom_command(OUTPUT ${name}.gz
      COMMAND ${GZIP_PROGRAM} -9 -n -c ${source} > ${name}.gz
      DEPENDS ${source}
      COMMENT "Compressing ${name}")
    add_custom_target(gzip_${name} ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/${name}.gz)
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${name}.gz DESTINATION ${destination})
  else()
    install(FILES ${source} DESTINATION ${destination})
  endif()
endfunction()

install_gzipped(${CMAKE_CURRENT_SOURCE_DIR}/docs/sumdrill.6 ${CMAKE_INSTALL_MANDIR}/man6)
install_gzipped(${CMAKE_CURRENT_SOURCE_DIR}/docs/changelog ${CMAKE_INSTALL_DOCDIR})

set(CPACK_PACKAGE_NAME sumdrill)
set(CPACK_PACKAGE_VENDOR "sumdrill")
set(CPACK_PACKAGE_CONTACT "sumdrill maintainers <maintainers@sumdrill.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "adding and subtracting practice for pupils, with a record file")
set(encoding_note "It writes its Chinese texts in the encoding of the locale: UTF-8 in a\nUTF-8 locale, GBK in a GBK, GB2312 or GB18030 one.")
# CPack puts the summary first and indents these lines as Debian wants;
# an empty line becomes Debian's line of a single dot.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "sumdrill is a console program in which pupils practise adding and
subtracting whole numbers below 50. From a text menu a pupil reads the
rules or takes a test of ten questions, with three tries each, 10, 7 or
5 points, a total and a rank word. Each finished test is kept as a
208-byte record in date.txt in the current folder; teachers empty that
file or find a record by student number.

${encoding_note}")
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)
