# The bar's symbols and fonts, embedded so the bar looks the same on every machine.
# The symbol table (Symbols.txt) becomes a .qrc at configure time; a missing file stops the build here.
set(BRISEL_ICON_DIR /usr/share/bootstrap-icons/svg CACHE PATH "Bootstrap Icons SVG folder")
set(BRISEL_INTER_DIR /usr/share/fonts/opentype/inter CACHE PATH "Inter font folder")
set(BRISEL_DEJAVU_DIR /usr/share/fonts/truetype/dejavu CACHE PATH "DejaVu font folder")

set(_look_table ${CMAKE_CURRENT_LIST_DIR}/Symbols.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_look_table})
file(STRINGS ${_look_table} _look_lines REGEX "^[^#]")

set(_look_qrc "<!DOCTYPE RCC><RCC version=\"1.0\">\n<qresource prefix=\"/brisel\">\n")
foreach(_line ${_look_lines})
  string(REGEX MATCH "^([^ ]+) +([^ ]+)$" _ok "${_line}")
  if(NOT _ok)
    message(FATAL_ERROR "Symbols.txt: malformed line '${_line}'")
  endif()
  set(_file ${BRISEL_ICON_DIR}/${CMAKE_MATCH_2}.svg)
  if(NOT EXISTS ${_file})
    message(FATAL_ERROR "Symbol '${CMAKE_MATCH_1}' maps to ${_file}, which does not exist (package bootstrap-icons)")
  endif()
  string(APPEND _look_qrc "  <file alias=\"symbols/${CMAKE_MATCH_1}.svg\">${_file}</file>\n")
endforeach()

# Only the weights the views use.
foreach(_font
    ${BRISEL_INTER_DIR}/Inter-Regular.otf ${BRISEL_INTER_DIR}/Inter-Medium.otf
    ${BRISEL_INTER_DIR}/Inter-SemiBold.otf ${BRISEL_INTER_DIR}/Inter-Bold.otf
    ${BRISEL_DEJAVU_DIR}/DejaVuSans.ttf ${BRISEL_DEJAVU_DIR}/DejaVuSans-Bold.ttf
    ${BRISEL_DEJAVU_DIR}/DejaVuSansMono.ttf ${BRISEL_DEJAVU_DIR}/DejaVuSansMono-Bold.ttf)
  if(NOT EXISTS ${_font})
    message(FATAL_ERROR "Font ${_font} does not exist (packages fonts-inter, fonts-dejavu-core)")
  endif()
  get_filename_component(_name ${_font} NAME)
  string(APPEND _look_qrc "  <file alias=\"fonts/${_name}\">${_font}</file>\n")
endforeach()
string(APPEND _look_qrc "</qresource>\n</RCC>\n")

set(_look_qrc_file ${CMAKE_CURRENT_BINARY_DIR}/brisel_look.qrc)
file(CONFIGURE OUTPUT ${_look_qrc_file} CONTENT "${_look_qrc}")
target_sources(brisel_app PRIVATE ${_look_qrc_file})
