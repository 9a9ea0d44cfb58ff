# The Debian package: `cpack -G DEB` in a build folder (scripts/package.sh) writes
# brisel_<version>_<arch>.deb with the program in /usr/bin, its two modules in
# /usr/lib/brisel, the menu entry, the hicolor icons, the AppStream metainfo, the manual
# page, the copyright file and the changelog. Depends is worked out from the linked
# libraries by dpkg-shlibdeps; Recommends names what features run or read at run time.
include(GNUInstallDirs)

install(FILES ${PROJECT_SOURCE_DIR}/packaging/app.brisel.Brisel.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

set(_doc ${CMAKE_INSTALL_DATADIR}/doc/brisel)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION ${_doc})
# Debian wants both compressed the same way every time (no name, no time in the header).
find_program(GZIP_PROGRAM gzip REQUIRED)
foreach(_pair "changelog|${_doc}|changelog.gz" "brisel.1|${CMAKE_INSTALL_MANDIR}/man1|brisel.1.gz")
  string(REPLACE "|" ";" _parts "${_pair}")
  list(GET _parts 0 _src)
  list(GET _parts 1 _dest)
  list(GET _parts 2 _name)
  set(_out ${CMAKE_CURRENT_BINARY_DIR}/packaging/${_name})
  add_custom_command(OUTPUT ${_out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/packaging
    COMMAND ${GZIP_PROGRAM} -9nc ${PROJECT_SOURCE_DIR}/packaging/${_src} > ${_out}
    DEPENDS ${PROJECT_SOURCE_DIR}/packaging/${_src} VERBATIM)
  list(APPEND _packaging_outputs ${_out})
  install(FILES ${_out} DESTINATION ${_dest})
endforeach()
add_custom_target(brisel_packaging_docs ALL DEPENDS ${_packaging_outputs})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME brisel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Brisel developers")
set(CPACK_PACKAGE_CONTACT "The Brisel developers <developers@brisel.app>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "actions for the text you select")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Opened at their first use, so the library scan does not see them; the certificates are
# what the HTTPS connections to Claude are checked against.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcanberra0, libenchant-2-2, ca-certificates")
# The modules in /usr/lib/brisel are loaded by path, never through the loader's cache: the
# package needs no ldconfig and no maintainer scripts at all (so removing it leaves no "rc"
# entry). CPack writes its ldconfig scripts unless the control files name scripts of their
# own; these are named and absent, so it writes none and adds none.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  "${CMAKE_CURRENT_BINARY_DIR}/packaging/no-scripts/postinst;${CMAKE_CURRENT_BINARY_DIR}/packaging/no-scripts/postrm")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
set(CPACK_PACKAGE_DESCRIPTION "Brisel lives in the system tray of an X11 session. When you select text
in any application it shows a small bar of actions that fit the text beside
the pointer: case changes, JSON, conversions, calculation, search, maps,
calendar and timers, and actions answered by Claude. It also keeps a
clipboard history, expands snippets, saves notes and to-dos, reads text off
the screen and answers Claude Code's permission requests.")
# Screen text runs tesseract; to-dos go to Evolution's task lists; the completion cue is the
# freedesktop sound theme; timers handed to the user manager ring through gdbus; the
# selection is read over the accessibility bus.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
  "tesseract-ocr, tesseract-ocr-eng, evolution-data-server, libglib2.0-bin, sound-theme-freedesktop, at-spi2-core")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "xdg-utils")
include(CPack)
