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

std::optional<uint32_t> X11Panels::inputFocus() {
    if (!connection) return std::nullopt;
    xcb_connection_t* c = connection->xcb();
    xcb_generic_error_t* error = nullptr;
    auto* r = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), &error);
    std::free(error);
    if (!r) return std::nullopt;
    const uint32_t focus = r->focus;
    std::free(r);
    // PointerRoot (1) and None (0) are not windows to give the focus back to.
    if (focus <= 1) return std::nullopt;
    return focus;
}

void X11Panels::rememberFocus(QWidget* panel) {
    const auto focus = inputFocus();
    const uint32_t self = uint32_t(panel->winId());
    if (!focus || *focus == self) return;
    if (own.count(*focus)) {
        // Another of our panels holds it: this one gives back what that one would have.
        if (auto it = focusBefore.find(*focus); it != focusBefore.end()) focusBefore[self] = it->second;
        return;
    }
    focusBefore[self] = *focus;
}

void X11Panels::restoreFocus(QWidget* panel) {
    auto it = focusBefore.find(uint32_t(panel->winId()));
    if (it == focusBefore.end()) return;
    const uint32_t target = it->second;
    focusBefore.erase(it);
    if (!connection) return;
    // Left alone when another of our panels took the focus (it gives it back itself) or
    // the user moved on to another window: handing it back then would steal it.
    const auto now = inputFocus();
    if (now && *now != uint32_t(panel->winId()) && *now != target) return;
    xcb_connection_t* c = connection->xcb();
    // Checked: the window may have closed while the panel held the focus.
    xcb_generic_error_t* error = xcb_request_check(
        c, xcb_set_input_focus_checked(c, XCB_INPUT_FOCUS_PARENT, target, XCB_CURRENT_TIME));
    std::free(error);
}

void X11Panels::panelCreated(uintptr_t windowId) {
    own.insert(uint32_t(windowId));
    if (monitors) monitors->addOwnWindow(windowId);
}

void X11Panels::panelDestroyed(uintptr_t windowId) {
    own.erase(uint32_t(windowId));
    focusBefore.erase(uint32_t(windowId));
    if (monitors) monitors->removeOwnWindow(windowId);
}
