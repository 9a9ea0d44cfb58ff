# Precompiled headers: the Qt, QCoro, JSON and standard headers that nearly every source of
# the application and its tests includes are parsed once per target instead of once per
# source. On by default only where no compiler cache is in use (a clean CI build): ccache
# caches around precompiled headers only with sloppy settings, and a rebuild through the
# cache is quicker anyway. Sources still name every header they use, since a build through
# ccache would fail without them.
if(CMAKE_CXX_COMPILER_LAUNCHER)
  set(_pch_default OFF)
else()
  set(_pch_default ON)
endif()
option(BRISEL_PCH "Precompile the common Qt and standard headers" ${_pch_default})

set(BRISEL_PCH_STD <algorithm> <chrono> <cstdint> <functional> <map> <memory> <optional> <set>
  <string> <string_view> <utility> <vector>)
set(BRISEL_PCH_QT <QByteArray> <QDBusConnection> <QDBusMessage> <QDir> <QFile> <QFileInfo> <QImage>
  <QObject> <QPainter> <QPointer> <QString> <QStringList> <QTimer> <QUrl> <QWidget> <QApplication>
  <QHBoxLayout> <QVBoxLayout> <QLabel> <QAbstractButton> <nlohmann/json.hpp> <qcoro/qcorotask.h>)

# brisel_pch(target [TESTS]): the target's own precompiled header; TESTS adds GoogleTest's.
# A source that includes no Qt header itself, nor through its own header, keeps to its own
# includes: the program's hook mode is built from such sources and must not load Qt (every
# source that sees Qt's headers links Qt Core for its version tag).
# TESTS also puts tests/QtPrinters.h in every source, with or without the precompiled header:
# a printer one source lacks would make GoogleTest's templates differ between sources.
# Joined to its option: a source's COMPILE_OPTIONS take no "SHELL:" form.
get_filename_component(BRISEL_QT_PRINTERS ${CMAKE_CURRENT_LIST_DIR}/../tests/QtPrinters.h ABSOLUTE)
function(brisel_pch target)
  set(tests OFF)
  if("TESTS" IN_LIST ARGN)
    set(tests ON)
  endif()
  if(NOT BRISEL_PCH)
    if(tests)
      target_compile_options(${target} PRIVATE "-include${BRISEL_QT_PRINTERS}")
    endif()
    return()
  endif()
  set(headers ${BRISEL_PCH_STD} ${BRISEL_PCH_QT})
  if(tests)
    list(APPEND headers <gtest/gtest.h> <QProcess> <QTemporaryDir> "${BRISEL_QT_PRINTERS}")
  endif()
  target_precompile_headers(${target} PRIVATE ${headers})
  get_target_property(sources ${target} SOURCES)
  get_target_property(dir ${target} SOURCE_DIR)
  foreach(src IN LISTS sources)
    if(NOT src MATCHES "\\.cpp$")
      continue()
    endif()
    if(NOT IS_ABSOLUTE ${src})
      set(src ${dir}/${src})
    endif()
    string(REGEX REPLACE "\\.cpp$" ".h" header ${src})
    set(qt "")
    foreach(file ${src} ${header})
      if(EXISTS ${file} AND NOT qt)
        file(STRINGS ${file} qt REGEX "^#include [<\"](Q[A-Z][A-Za-z]*>|qcoro/)" LIMIT_COUNT 1)
      endif()
    endforeach()
    if(NOT qt)
      set_source_files_properties(${src} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
      if(tests)
        set_property(SOURCE ${src} APPEND PROPERTY COMPILE_OPTIONS "-include${BRISEL_QT_PRINTERS}")
      endif()
    endif()
  endforeach()
endfunction()

# brisel_pch_from(target other): the precompiled header of another target with the same flags.
function(brisel_pch_from target other)
  if(BRISEL_PCH)
    target_precompile_headers(${target} REUSE_FROM ${other})
  endif()
endfunction()
