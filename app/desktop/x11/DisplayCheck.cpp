#include "desktop/DisplayCheck.h"

#include <xcb/xcb.h>

bool DisplayCheck::opens() {
    // What Xlib's XOpenDisplay connects through, without its set-up.
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const bool opened = !xcb_connection_has_error(c);
    xcb_disconnect(c);
    return opened;
}
