#include "desktop/x11/X11Selections.h"

#include <QString>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <poll.h>
#include <xcb/xcb.h>

#include <cerrno>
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

void Reader::EventFree::operator()(void* e) const {
    std::free(e);
}

Reader::Reader() {
    int screenNumber = 0;
    connection = xcb_connect(nullptr, &screenNumber);
    xcb_connection_t* c = connection;
    if (xcb_connection_has_error(c)) return;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    if (!it.rem) return;
    property = atom("BRISEL_SELECTION");
    const xcb_window_t w = xcb_generate_id(c);
    // Property changes tell us when an owner has written the next increment.
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, it.data->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
    xcb_flush(c);
    window = w;
}

Reader::~Reader() {
    if (connection) xcb_disconnect(connection);
}

uint32_t Reader::atom(const std::string& atomName) {
    if (auto found = atoms.find(atomName); found != atoms.end()) return found->second;
    xcb_connection_t* c = connection;
    xcb_generic_error_t* error = nullptr;
    auto* r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(atomName.size()), atomName.data()), &error);
    std::free(error);
    const uint32_t a = r ? r->atom : uint32_t(XCB_ATOM_NONE);
    std::free(r);
    if (a != XCB_ATOM_NONE) atoms.emplace(atomName, a);
    return a;
}

std::string Reader::name(uint32_t a) {
    xcb_generic_error_t* error = nullptr;
    auto* r = xcb_get_atom_name_reply(connection, xcb_get_atom_name(connection, a), &error);
    std::free(error);
    if (!r) return {};
    std::string n(xcb_get_atom_name_name(r), size_t(xcb_get_atom_name_name_length(r)));
    std::free(r);
    return n;
}

std::optional<std::pair<uint32_t, QByteArray>> Reader::takeProperty() {
    xcb_generic_error_t* error = nullptr;
    // Up to 64 MB in one reply (the length counts 32-bit units).
    auto* r = xcb_get_property_reply(
        connection, xcb_get_property(connection, 1, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 24),
        &error);
    std::free(error);
    if (!r) return std::nullopt;
    std::pair<uint32_t, QByteArray> got{
        r->type,
        QByteArray(static_cast<const char*>(xcb_get_property_value(r)), xcb_get_property_value_length(r))};
    std::free(r);
    return got;
}

std::unique_ptr<void, Reader::EventFree> Reader::nextEvent(Deadline deadline) {
    xcb_connection_t* c = connection;
    pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
    for (;;) {
        if (xcb_generic_event_t* e = xcb_poll_for_event(c)) return std::unique_ptr<void, EventFree>(e);
        if (xcb_connection_has_error(c)) return nullptr;
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return nullptr;
        if (poll(&fd, 1, int(left.count())) < 0 && errno != EINTR) return nullptr;
    }
}

Reader::Answer Reader::convert(const char* selection, const std::string& target, Deadline deadline) {
    Answer answer;
    if (!connected()) return answer;
    const uint32_t sel = atom(selection), tgt = atom(target);
    if (sel == XCB_ATOM_NONE || tgt == XCB_ATOM_NONE) return answer;
    // Whatever a late answer to an earlier request left there.
    xcb_delete_property(connection, window, property);
    xcb_convert_selection(connection, window, sel, tgt, property, XCB_CURRENT_TIME);
    xcb_flush(connection);

    for (;;) {
        auto e = nextEvent(deadline);
        if (!e) {
            answer.outcome = Outcome::unanswered;
            return answer;
        }
        const auto* generic = static_cast<const xcb_generic_event_t*>(e.get());
        if ((generic->response_type & 0x7f) != XCB_SELECTION_NOTIFY) continue;
        const auto* n = static_cast<const xcb_selection_notify_event_t*>(e.get());
        // A late answer to an earlier request names another target.
        if (n->selection != sel || n->target != tgt) continue;
        if (n->property == XCB_NONE) return answer;
        break;
    }
    auto got = takeProperty();
    if (!got || got->first == XCB_ATOM_NONE) return answer;
    if (got->first == atom("INCR")) {
        // Deleting the property asked for the first piece; a piece of length 0 ends the data.
        QByteArray all;
        for (;;) {
            auto e = nextEvent(deadline);
            if (!e) {
                answer.outcome = Outcome::unanswered;
                return answer;
            }
            const auto* generic = static_cast<const xcb_generic_event_t*>(e.get());
            if ((generic->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) continue;
            const auto* p = static_cast<const xcb_property_notify_event_t*>(e.get());
            if (p->window != window || p->atom != property || p->state != XCB_PROPERTY_NEW_VALUE) continue;
            auto piece = takeProperty();
            if (!piece) return answer;
            if (piece->first == XCB_ATOM_NONE) continue;
            if (piece->second.isEmpty()) {
                got = std::pair{piece->first, all};
                break;
            }
            all += piece->second;
        }
    }
    answer.outcome = Outcome::answered;
    answer.type = name(got->first);
    answer.data = std::move(got->second);
    return answer;
}

std::vector<std::string> Reader::targets(const char* selection, Deadline deadline, Outcome* outcome) {
    const Answer answer = convert(selection, "TARGETS", deadline);
    if (outcome) *outcome = answer.outcome;
    std::vector<std::string> names;
    if (answer.outcome != Outcome::answered) return names;
    const auto count = size_t(answer.data.size()) / sizeof(uint32_t);
    std::vector<uint32_t> list(count);
    std::memcpy(list.data(), answer.data.constData(), count * sizeof(uint32_t));
    // Every name asked at once: the server answers these, not the owner.
    std::vector<xcb_get_atom_name_cookie_t> cookies;
    for (uint32_t a : list)
        if (a != XCB_ATOM_NONE) cookies.push_back(xcb_get_atom_name(connection, a));
    for (auto cookie : cookies) {
        xcb_generic_error_t* error = nullptr;
        auto* r = xcb_get_atom_name_reply(connection, cookie, &error);
        std::free(error);
        if (!r) continue;
        names.emplace_back(xcb_get_atom_name_name(r), size_t(xcb_get_atom_name_name_length(r)));
        std::free(r);
    }
    return names;
}

std::optional<std::string> primaryText(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    Reader reader;
    const Reader::Answer answer = reader.convert("PRIMARY", "UTF8_STRING", deadline);
    if (answer.outcome != Reader::Outcome::answered) return std::nullopt;
    if (answer.type == "UTF8_STRING") return answer.data.toStdString();
    // STRING is Latin-1.
    if (answer.type == "STRING") return QString::fromLatin1(answer.data).toStdString();
    return std::nullopt;
}

} // namespace X11Selection
