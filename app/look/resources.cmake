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
  # Stored as they are: the font database then reads them where the module maps them, with no
  # copy on the heap (see Fonts::load).
  string(APPEND _look_qrc "  <file alias=\"fonts/${_name}\" compression-algorithm=\"none\">${_font}</file>\n")
endforeach()
string(APPEND _look_qrc "</qresource>\n</RCC>\n")

set(_look_qrc_file ${CMAKE_CURRENT_BINARY_DIR}/brisel_look.qrc)
file(CONFIGURE OUTPUT ${_look_qrc_file} CONTENT "${_look_qrc}")
target_sources(brisel_app PRIVATE ${_look_qrc_file})

# The logo's pictures at every listed size in both styles, drawn at build time by a small
# tool from the same code, so the running program maps them instead of blurring shadows at
# start. Kept as raw pixels, uncompressed: no decoding, no copy. The sizes are read from Logo.h, where the icon lists them.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/Logo.h _logo_sizes_line REGEX "kSizes\\[\\] = {")
string(REGEX MATCH "{([0-9, ]+)}" _logo_ok "${_logo_sizes_line}")
if(NOT _logo_ok)
  message(FATAL_ERROR "Logo.h: no kSizes list")
endif()
string(REPLACE "," ";" _logo_sizes "${CMAKE_MATCH_1}")
set(_logo_main ${CMAKE_CURRENT_BINARY_DIR}/brisel_logo_main.cpp)
file(CONFIGURE OUTPUT ${_logo_main} CONTENT [[
// Generated: writes the logo's pictures into the folder given as the argument.
#include <QGuiApplication>
#include <cstdio>
#include "look/Logo.h"
int main(int argc, char** argv) {
    if (argc != 2) { std::fprintf(stderr, "usage: brisel-logo-pictures FOLDER\n"); return 2; }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString failure = Logo::writePictures(QString::fromLocal8Bit(argv[1]));
    if (!failure.isEmpty()) { std::fprintf(stderr, "brisel-logo-pictures: %s\n", qPrintable(failure)); return 1; }
    return 0;
}
]])
add_executable(brisel-logo-pictures ${_logo_main})
target_link_libraries(brisel-logo-pictures PRIVATE brisel_app)
set(_logo_dir ${CMAKE_CURRENT_BINARY_DIR}/logo)
set(_logo_files "")
set(_logo_qrc "<!DOCTYPE RCC><RCC version=\"1.0\">\n<qresource prefix=\"/brisel/logo\">\n")
foreach(_style paper mono)
  foreach(_size ${_logo_sizes})
    string(STRIP "${_size}" _size)
    list(APPEND _logo_files ${_logo_dir}/${_style}-${_size}.argb)
    string(APPEND _logo_qrc "  <file alias=\"${_style}-${_size}.argb\" compression-algorithm=\"none\">"
      "${_logo_dir}/${_style}-${_size}.argb</file>\n")
  endforeach()
endforeach()
string(APPEND _logo_qrc "</qresource>\n</RCC>\n")
add_custom_command(OUTPUT ${_logo_files}
  COMMAND brisel-logo-pictures ${_logo_dir}
  DEPENDS brisel-logo-pictures
  COMMENT "Drawing the logo's pictures")
set(_logo_qrc_file ${CMAKE_CURRENT_BINARY_DIR}/brisel_logo.qrc)
file(CONFIGURE OUTPUT ${_logo_qrc_file} CONTENT "${_logo_qrc}")
qt6_add_resources(_logo_rcc ${_logo_qrc_file} OPTIONS ${CMAKE_AUTORCC_OPTIONS})
# Linked into the application module and the tests; the library itself and the tools that
# draw from it carry no pictures, so they draw.
add_library(brisel_logo_pictures OBJECT ${_logo_rcc})
target_link_libraries(brisel_logo_pictures PRIVATE Qt6::Core)
set_target_properties(brisel_logo_pictures PROPERTIES AUTORCC OFF AUTOMOC OFF)
