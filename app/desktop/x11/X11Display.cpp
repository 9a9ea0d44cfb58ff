/*
 * Tests the default X display by opening and closing it, but only when QT_QPA_PLATFORM is empty or
 * starts with xcb.
 */
#include "desktop/x11/X11Display.h"

#include <QByteArray>
#include <QtGlobal>

#include <X11/Xlib.h>

namespace X11Display {

bool opens() {
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && !platform.startsWith("xcb")) return true;
    Display* d = XOpenDisplay(nullptr);
    if (!d) return false;
    XCloseDisplay(d);
    return true;
}

} // namespace X11Display
