# What `cmake --install` puts beside the program: the menu entry and the logo in the hicolor
# icon theme, drawn at build time by a small tool from the same code as the running icon.
include(GNUInstallDirs)

set(_icons_main ${CMAKE_CURRENT_BINARY_DIR}/brisel_icons_main.cpp)
file(CONFIGURE OUTPUT ${_icons_main} CONTENT [[
// Generated: writes the hicolor PNGs of the logo into the folder given as the argument.
#include <QGuiApplication>
#include <cstdio>
#include "look/Logo.h"
int main(int argc, char** argv) {
    if (argc != 2) { std::fprintf(stderr, "usage: brisel-icons FOLDER\n"); return 2; }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString failure = Logo::writeTheme(QString::fromLocal8Bit(argv[1]), Logo::Style::mono);
    if (!failure.isEmpty()) { std::fprintf(stderr, "brisel-icons: %s\n", qPrintable(failure)); return 1; }
    return 0;
}
]])
add_executable(brisel-icons ${_icons_main})
target_link_libraries(brisel-icons PRIVATE brisel_app)

set(_icons_dir ${CMAKE_CURRENT_BINARY_DIR}/hicolor)
add_custom_command(OUTPUT ${_icons_dir}/512x512/apps/brisel.png
  COMMAND brisel-icons ${_icons_dir}
  DEPENDS brisel-icons
  COMMENT "Drawing the hicolor icons")
add_custom_target(brisel_icons ALL DEPENDS ${_icons_dir}/512x512/apps/brisel.png)
install(DIRECTORY ${_icons_dir} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)

set(_desktop_file ${CMAKE_CURRENT_BINARY_DIR}/brisel.desktop)
file(CONFIGURE OUTPUT ${_desktop_file} CONTENT "[Desktop Entry]
Type=Application
Name=Brisel
Comment=Actions for the text you select
Exec=brisel
Icon=brisel
Terminal=false
Categories=Utility;
Keywords=selection;clipboard;text;snippets;Claude;AI;
")
install(FILES ${_desktop_file} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
