/*
 * Answers questions about a process by first finding its window: windowOf scans the window
 * manager's client list, and application and activate both start from its result. The X connection
 * is opened on first use and then kept, as is the map of window classes built from desktop
 * entries. Without a display every lookup ends in no window, so application gives nothing and
 * activate gives false.
 */
#include "desktop/x11/X11Applications.h"

#include "desktop/Workspace.h"
#include "desktop/x11/X11Ewmh.h"

#include <xcb/xcb.h>

X11Applications::X11Applications() = default;

X11Applications::~X11Applications() = default;

X11Ewmh::Connection* X11Applications::connection() {
    // Set before the attempt, so a failed open is remembered as a null connection and isn't tried
    // again.
    if (!opened_) {
        opened_ = true;
        connection_ = X11Ewmh::Connection::open();
    }
    return connection_.get();
}

std::optional<uint32_t> X11Applications::windowOf(int32_t pid) {
    // This call is what opens the connection; application and activate use connection_ directly
    // only after windowOf has returned a window, which proves it non-null.
    if (!connection() || pid <= 0) return std::nullopt;
    X11Ewmh::Connection& c = *connection_;
    const uint32_t normal = c.atom("_NET_WM_WINDOW_TYPE_NORMAL");
    for (uint32_t window : X11Ewmh::items(c, c.root(), "_NET_CLIENT_LIST", XCB_ATOM_WINDOW)) {
        const auto owner = X11Ewmh::items(c, window, "_NET_WM_PID", XCB_ATOM_CARDINAL);
        // Both sides are widened to 64 bits, since the property is unsigned and pid is signed.
        // Windows that don't state a pid are passed over.
        if (owner.empty() || int64_t(owner.front()) != int64_t(pid)) continue;
        // A window without a type counts as normal, as window managers treat it.
        const auto types = X11Ewmh::items(c, window, "_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM);
        if (!types.empty() && types.front() != normal) continue;
        return window;
    }
    return std::nullopt;
}

std::optional<RunningApp> X11Applications::application(int32_t pid) {
    const auto window = windowOf(pid);
    if (!window) return std::nullopt;
    const X11Ewmh::WindowInfo info = X11Ewmh::describe(*connection_, *window);
    const QStringList dirs = Workspace::xdgDataDirs();
    if (!classes_) classes_ = Workspace::startupWmClasses(dirs);
    const QString id = Workspace::desktopId(info.gtkApplicationId, info.wmClass, *classes_);
    QString name = Applications::desktopEntryName(id, dirs);
    // Prefers the desktop entry's name, then the window class, then the bare id.
    if (name.isEmpty()) name = info.wmClass.isEmpty() ? id : info.wmClass;
    return RunningApp{pid, name};
}

// True means that the request was sent, not that the window manager acted on it.
bool X11Applications::activate(int32_t pid) {
    const auto window = windowOf(pid);
    if (!window) return false;
    X11Ewmh::Connection& c = *connection_;
    xcb_client_message_event_t e{};
    e.response_type = XCB_CLIENT_MESSAGE;
    e.format = 32;
    e.window = *window;
    e.type = c.atom("_NET_ACTIVE_WINDOW");
    // Source 2, a pager: the user asked for it, so focus-stealing prevention lets it through.
    e.data.data32[0] = 2;
    e.data.data32[1] = XCB_CURRENT_TIME;
    // EWMH requests go to the root window with these two masks, so that the window manager, which
    // listens there, receives them; e.window names the target.
    xcb_send_event(c.xcb(), 0, c.root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&e));
    // xcb buffers requests, and no reply is awaited here that would push this one out.
    xcb_flush(c.xcb());
    return true;
}
