#include "desktop/x11/X11Panels.h"

#include "desktop/MouseMonitor.h"

#include <xcb/xcb.h>

#include <cstdlib>

X11Panels::X11Panels(MouseMonitors* monitors) : connection(X11Ewmh::Connection::open()), monitors(monitors) {}

X11Panels::~X11Panels() = default;

bool X11Panels::animates() {
    // Window opacity is drawn by the compositor; without one a fade would only delay.
    return connection && X11Ewmh::compositing(*connection);
}

void X11Panels::rememberFocus(QWidget* panel) {
    if (!connection) return;
    xcb_connection_t* c = connection->xcb();
    xcb_generic_error_t* error = nullptr;
    auto* r = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), &error);
    std::free(error);
    if (!r) return;
    // PointerRoot (1) and None (0) are not windows to give the focus back to.
    if (r->focus > 1 && r->focus != uint32_t(panel->winId())) focusBefore = r->focus;
    std::free(r);
}

void X11Panels::restoreFocus(QWidget*) {
    if (!connection || !focusBefore) return;
    xcb_connection_t* c = connection->xcb();
    // Checked: the window may have closed while the panel held the focus.
    xcb_generic_error_t* error = xcb_request_check(
        c, xcb_set_input_focus_checked(c, XCB_INPUT_FOCUS_PARENT, focusBefore, XCB_CURRENT_TIME));
    std::free(error);
    focusBefore = 0;
}

void X11Panels::panelCreated(uintptr_t windowId) {
    if (monitors) monitors->addOwnWindow(windowId);
}

void X11Panels::panelDestroyed(uintptr_t windowId) {
    if (monitors) monitors->removeOwnWindow(windowId);
}
