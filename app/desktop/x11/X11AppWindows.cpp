#include "desktop/AppWindows.h"

#include <cstdlib>
#include <memory>
#include <vector>

#include <xcb/xcb.h>

namespace {

// Plain xcb and nothing else of the layer: the hook process links this file, and the rest
// of the layer would bring Qt and Xlib with it.
struct FreeReply {
    void operator()(void* p) const { std::free(p); }
};
template <class T> using Reply = std::unique_ptr<T, FreeReply>;

xcb_get_property_cookie_t ask(xcb_connection_t* c, xcb_window_t window, xcb_atom_t name, xcb_atom_t type) {
    return xcb_get_property(c, 0, window, name, type, 0, 65536);
}

std::vector<uint32_t> items(xcb_connection_t* c, xcb_get_property_cookie_t cookie) {
    Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(c, cookie, nullptr));
    if (!r || r->type == XCB_NONE || r->format != 32) return {};
    const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(r.get()));
    return std::vector<uint32_t>(data, data + xcb_get_property_value_length(r.get()) / 4);
}

xcb_atom_t atom(xcb_connection_t* c, xcb_intern_atom_cookie_t cookie) {
    Reply<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(c, cookie, nullptr));
    return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
}

xcb_intern_atom_cookie_t intern(xcb_connection_t* c, std::string_view name) {
    return xcb_intern_atom(c, 0, uint16_t(name.size()), name.data());
}

} // namespace

std::set<pid_t> AppWindows::regularApplicationPids() {
    std::set<pid_t> pids;
    int screen = 0;
    // xcb reports errors in replies only: the hook process stays silent.
    xcb_connection_t* c = xcb_connect(nullptr, &screen);
    if (!c) return pids;
    const std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> owned(c, xcb_disconnect);
    if (xcb_connection_has_error(c)) return pids;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screen && it.rem; ++i)
        xcb_screen_next(&it);
    if (!it.rem) return pids;
    const xcb_window_t root = it.data->root;

    // Each step sends all its requests before it reads a reply: a round trip per step, not
    // one per window and property.
    const auto listCookie = intern(c, "_NET_CLIENT_LIST");
    const auto typeCookie = intern(c, "_NET_WM_WINDOW_TYPE");
    const auto normalCookie = intern(c, "_NET_WM_WINDOW_TYPE_NORMAL");
    const auto pidCookie = intern(c, "_NET_WM_PID");
    const xcb_atom_t list = atom(c, listCookie);
    const xcb_atom_t type = atom(c, typeCookie);
    const xcb_atom_t normal = atom(c, normalCookie);
    const xcb_atom_t pid = atom(c, pidCookie);

    const std::vector<uint32_t> windows = items(c, ask(c, root, list, XCB_ATOM_WINDOW));
    std::vector<std::pair<xcb_get_property_cookie_t, xcb_get_property_cookie_t>> asked;
    asked.reserve(windows.size());
    for (uint32_t window : windows)
        asked.emplace_back(ask(c, window, type, XCB_ATOM_ATOM), ask(c, window, pid, XCB_ATOM_CARDINAL));
    for (const auto& [typeOf, pidOf] : asked) {
        const auto types = items(c, typeOf);
        const auto number = items(c, pidOf);
        // A window without a type counts as normal, as window managers treat it.
        if (!types.empty() && types.front() != normal) continue;
        if (!number.empty()) pids.insert(static_cast<pid_t>(number.front()));
    }
    return pids;
}
