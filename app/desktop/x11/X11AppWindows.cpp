#include "desktop/AppWindows.h"

#include "desktop/x11/X11Ewmh.h"

#include <xcb/xcb.h>

std::set<pid_t> AppWindows::regularApplicationPids() {
    std::set<pid_t> pids;
    // xcb reports errors in replies only: the hook process stays silent.
    auto c = X11Ewmh::Connection::open();
    if (!c) return pids;
    const uint32_t normal = c->atom("_NET_WM_WINDOW_TYPE_NORMAL");
    for (uint32_t window : X11Ewmh::items(*c, c->root(), "_NET_CLIENT_LIST", XCB_ATOM_WINDOW)) {
        // A window without a type counts as normal, as window managers treat it.
        const auto types = X11Ewmh::items(*c, window, "_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM);
        if (!types.empty() && types.front() != normal) continue;
        const auto pid = X11Ewmh::items(*c, window, "_NET_WM_PID", XCB_ATOM_CARDINAL);
        if (!pid.empty()) pids.insert(static_cast<pid_t>(pid.front()));
    }
    return pids;
}
