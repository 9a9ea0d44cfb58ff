// The applications with windows in the window manager's client list.
#include "desktop/x11/X11Workspace.h"

#include <xcb/xcb.h>

std::vector<ClientWindow> X11Workspace::clientWindows() {
    std::vector<ClientWindow> out;
    if (!connection_) return out;
    X11Ewmh::Connection& c = *connection_;
    const uint32_t normal = c.atom("_NET_WM_WINDOW_TYPE_NORMAL");
    const uint32_t skip = c.atom("_NET_WM_STATE_SKIP_TASKBAR");
    if (!classes_) classes_ = startupWmClasses(xdgDataDirs());
    for (uint32_t window : X11Ewmh::items(c, c.root(), "_NET_CLIENT_LIST", XCB_ATOM_WINDOW)) {
        const X11Ewmh::WindowInfo info = X11Ewmh::describe(c, window);
        ClientWindow w;
        w.appId = desktopId(info.gtkApplicationId, info.wmClass, *classes_);
        w.pid = info.pid;
        // A window without a type counts as normal, as window managers treat it.
        const auto types = X11Ewmh::items(c, window, "_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM);
        w.normal = types.empty() || types.front() == normal;
        const auto states = X11Ewmh::items(c, window, "_NET_WM_STATE", XCB_ATOM_ATOM);
        w.skipsTaskbar = std::find(states.begin(), states.end(), skip) != states.end();
        out.push_back(std::move(w));
    }
    return out;
}
