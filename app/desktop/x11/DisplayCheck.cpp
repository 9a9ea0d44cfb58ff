#include "desktop/DisplayCheck.h"

#include <X11/Xlib.h>

bool DisplayCheck::opens() {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return false;
    XCloseDisplay(d);
    return true;
}
