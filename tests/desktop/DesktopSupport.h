#pragma once
// Helpers shared by the desktop tests.

#include <QApplication>

// Whether desktop tests can run here: a display and a QApplication on it.
inline bool haveDisplay() {
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr &&
           QGuiApplication::platformName() == QLatin1String("xcb");
}

// How long a test runs the event loop to show that something does not happen.
constexpr int quietMs = 150;
