/*
 * Helpers over xcb for checked requests, root windows, atoms and timed waits for events. Failures
 * come back as false, an empty value or null, so callers have to test the result.
 */
#include "desktop/x11/XToolkit.h"

#include <X11/Xlib.h>
#include <poll.h>

#include <cerrno>

namespace XToolkit {

// Waits for the server's verdict. The cookie must come from a _checked request; the error of an
// unchecked one goes to the event queue instead.
bool accepted(xcb_connection_t* c, xcb_void_cookie_t cookie) {
    xcb_generic_error_t* error = xcb_request_check(c, cookie);
    const bool ok = error == nullptr;
    std::free(error);
    return ok;
}

void XFreer::operator()(void* p) const {
    if (p) XFree(p);
}

std::optional<uint32_t> rootOf(xcb_connection_t* c, int screen) {
    if (!c || xcb_connection_has_error(c)) return std::nullopt;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screen && it.rem; ++i)
        xcb_screen_next(&it);
    // With two screens, asking for screen 2 steps twice, leaves rem at 0 and gives nothing.
    if (!it.rem) return std::nullopt;
    return it.data->root;
}

uint32_t Atoms::operator()(std::string_view name) {
    if (auto found = atoms_.find(name); found != atoms_.end()) return found->second;
    auto r = reply(xcb_intern_atom_reply, c_, xcb_intern_atom(c_, 0, uint16_t(name.size()), name.data()));
    const uint32_t a = r ? r->atom : uint32_t(XCB_ATOM_NONE);
    // A failed lookup is not cached, so the next call asks again.
    if (a != XCB_ATOM_NONE) atoms_.emplace(name, a);
    return a;
}

std::string Atoms::name(uint32_t atom) {
    auto r = reply(xcb_get_atom_name_reply, c_, xcb_get_atom_name(c_, atom));
    if (!r) return {};
    // The name in the reply has no terminating zero, hence the explicit length.
    return std::string(xcb_get_atom_name_name(r.get()), size_t(xcb_get_atom_name_name_length(r.get())));
}

Event nextEvent(xcb_connection_t* c, Deadline deadline) {
    pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
    for (;;) {
        // Looked at before sleeping: an event already read into xcb's queue would not wake poll().
        if (xcb_generic_event_t* e = xcb_poll_for_event(c)) return Event(e);
        if (xcb_connection_has_error(c)) return nullptr;
        // Rounded up, so 0.4 ms left waits 1 ms instead of ending early. Recomputed on each pass,
        // so an interrupted poll() does not extend the deadline.
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return nullptr;
        if (poll(&fd, 1, int(left.count())) < 0 && errno != EINTR) return nullptr;
    }
}

} // namespace XToolkit
