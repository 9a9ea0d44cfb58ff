#include "desktop/x11/X11Selections.h"

#include <QString>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <poll.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

X11SelectionWatch::X11SelectionWatch() {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return;
    int errorBase = 0;
    if (!XFixesQueryExtension(d, &eventBase, &errorBase)) {
        XCloseDisplay(d);
        return;
    }
    display = d;
    primaryAtom = XA_PRIMARY;
    clipboardAtom = XInternAtom(d, "CLIPBOARD", False);
    const unsigned long mask = XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
                               XFixesSelectionClientCloseNotifyMask;
    XFixesSelectSelectionInput(d, DefaultRootWindow(d), primaryAtom, mask);
    XFixesSelectSelectionInput(d, DefaultRootWindow(d), clipboardAtom, mask);
    XFlush(d);
    // Woken only by the server's events: no timer of our own.
    notifier = std::make_unique<QSocketNotifier>(ConnectionNumber(d), QSocketNotifier::Read);
    connect(notifier.get(), &QSocketNotifier::activated, this, [this] { drain(); });
}

X11SelectionWatch::~X11SelectionWatch() {
    notifier.reset();
    if (display) XCloseDisplay(display);
}

void X11SelectionWatch::drain() {
    if (!display) return;
    while (XPending(display)) {
        XEvent e;
        XNextEvent(display, &e);
        if (e.type != eventBase + XFixesSelectionNotify) continue;
        const auto& n = reinterpret_cast<const XFixesSelectionNotifyEvent&>(e);
        if (n.selection == primaryAtom)
            ++primary;
        else if (n.selection == clipboardAtom)
            ++clipboard;
    }
}

void X11SelectionWatch::sync() {
    if (!display) return;
    // A round trip: every owner change the server made before now has reached us.
    XSync(display, False);
    drain();
}

uint64_t X11SelectionWatch::primaryChanges() {
    sync();
    return primary;
}

uint64_t X11SelectionWatch::clipboardChanges() {
    sync();
    return clipboard;
}

namespace X11Selection {

namespace {

struct XcbDeleter {
    void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};

uint32_t intern(xcb_connection_t* c, const char* name) {
    xcb_generic_error_t* error = nullptr;
    auto* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), &error);
    std::free(error);
    const uint32_t atom = r ? r->atom : uint32_t(XCB_ATOM_NONE);
    std::free(r);
    return atom;
}

} // namespace

std::optional<std::string> primaryText(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int screenNumber = 0;
    std::unique_ptr<xcb_connection_t, XcbDeleter> conn(xcb_connect(nullptr, &screenNumber));
    xcb_connection_t* c = conn.get();
    if (xcb_connection_has_error(c)) return std::nullopt;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    if (!it.rem) return std::nullopt;

    const uint32_t utf8 = intern(c, "UTF8_STRING");
    const uint32_t target = intern(c, "BRISEL_SELECTION");
    const xcb_window_t window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, it.data->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_convert_selection(c, window, XCB_ATOM_PRIMARY, utf8, target, XCB_CURRENT_TIME);
    xcb_flush(c);

    pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
    for (;;) {
        while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
            const bool notify = (e->response_type & 0x7f) == XCB_SELECTION_NOTIFY;
            const uint32_t property =
                notify ? reinterpret_cast<xcb_selection_notify_event_t*>(e)->property : 0;
            std::free(e);
            if (!notify) continue;
            if (property == XCB_NONE) return std::nullopt;
            xcb_generic_error_t* error = nullptr;
            // Up to 4 MB in one piece; an owner that answers in increments is not followed.
            auto* r = xcb_get_property_reply(
                c, xcb_get_property(c, 1, window, target, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 20), &error);
            std::free(error);
            if (!r) return std::nullopt;
            std::optional<std::string> text;
            const auto* bytes = static_cast<const char*>(xcb_get_property_value(r));
            const int length = xcb_get_property_value_length(r);
            if (r->type == utf8) text = std::string(bytes, size_t(length));
            // STRING is Latin-1.
            else if (r->type == XCB_ATOM_STRING)
                text = QString::fromLatin1(bytes, length).toStdString();
            std::free(r);
            return text;
        }
        if (xcb_connection_has_error(c)) return std::nullopt;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        if (poll(&fd, 1, int(left.count())) <= 0) return std::nullopt;
    }
}

} // namespace X11Selection
