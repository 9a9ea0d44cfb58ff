#include "desktop/x11/X11Selections.h"

#include "desktop/x11/XToolkit.h"

#include <QString>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <xcb/xcbext.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <poll.h>

X11SelectionWatch::X11SelectionWatch(unsigned watched) {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return;
    int errorBase = 0;
    if (!XFixesQueryExtension(d, &eventBase_, &errorBase)) {
        XCloseDisplay(d);
        return;
    }
    display_ = d;
    const unsigned long mask = XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
                               XFixesSelectionClientCloseNotifyMask;
    if (watched & primaryAndClipboard) {
        primaryAtom_ = XA_PRIMARY;
        clipboardAtom_ = XInternAtom(d, "CLIPBOARD", False);
        XFixesSelectSelectionInput(d, DefaultRootWindow(d), primaryAtom_, mask);
        XFixesSelectSelectionInput(d, DefaultRootWindow(d), clipboardAtom_, mask);
    }
    if (watched & drag) {
        dragAtom_ = XInternAtom(d, "XdndSelection", False);
        // New owners only (a source letting go is reported with no owner): the end of a
        // drag is no new drag.
        XFixesSelectSelectionInput(d, DefaultRootWindow(d), dragAtom_, XFixesSetSelectionOwnerNotifyMask);
    }
    XFlush(d);
    // Woken only by the server's events: no timer of our own.
    notifier_ = std::make_unique<QSocketNotifier>(ConnectionNumber(d), QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { drain(); });
}

X11SelectionWatch::~X11SelectionWatch() {
    notifier_.reset();
    if (display_) XCloseDisplay(display_);
}

void X11SelectionWatch::drain() {
    if (!display_) return;
    const uint64_t before = clipboard_;
    while (XPending(display_)) {
        XEvent e;
        XNextEvent(display_, &e);
        if (e.type != eventBase_ + XFixesSelectionNotify) continue;
        const auto& n = reinterpret_cast<const XFixesSelectionNotifyEvent&>(e);
        if (n.selection == primaryAtom_ && primaryAtom_) {
            ++primary_;
            lastPrimary_ = Taken{uint32_t(n.owner), uint32_t(n.timestamp)};
        } else if (n.selection == clipboardAtom_ && clipboardAtom_)
            ++clipboard_;
        else if (n.selection == dragAtom_ && dragAtom_ && n.owner != None)
            ++drags_;
    }
    if (clipboard_ != before) Q_EMIT clipboardChanged();
}

void X11SelectionWatch::sync() {
    if (!display_) return;
    // A round trip: every owner change the server made before now has reached us.
    XSync(display_, False);
    drain();
}

uint64_t X11SelectionWatch::primaryChanges() {
    sync();
    return primary_;
}

std::optional<X11SelectionWatch::Taken> X11SelectionWatch::primaryTaken() {
    sync();
    return lastPrimary_;
}

uint64_t X11SelectionWatch::clipboardChanges() {
    sync();
    return clipboard_;
}

uint64_t X11SelectionWatch::dragChanges() {
    sync();
    return drags_;
}

namespace X11Selection {

using XToolkit::reply;

Reader::Reader() {
    int screenNumber = 0;
    connection_ = xcb_connect(nullptr, &screenNumber);
    atom_ = std::make_unique<XToolkit::Atoms>(connection_);
    xcb_connection_t* c = connection_;
    const auto root = XToolkit::rootOf(c, screenNumber);
    if (!root) return;
    for (size_t i = 0; i < properties_.size(); ++i)
        properties_[i] = (*atom_)("BRISEL_SELECTION_" + std::to_string(i));
    const xcb_window_t w = xcb_generate_id(c);
    // Property changes tell us when an owner has written the next increment.
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, *root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
    xcb_flush(c);
    window_ = w;
}

Reader::~Reader() {
    if (connection_) xcb_disconnect(connection_);
}

std::optional<std::pair<uint32_t, QByteArray>> Reader::takeProperty(qsizetype most, bool cut) {
    // Read in pieces into one buffer of the value's size: a large value in one reply would be
    // held twice, in the reply and in its copy. The server deletes the property with the
    // reply that leaves nothing after it.
    constexpr uint32_t kPieceUnits = 1 << 18; // 1 MiB
    std::pair<uint32_t, QByteArray> out{XCB_ATOM_NONE, {}};
    for (uint32_t offset = 0;;) {
        // One unit more than `most` allows (the length counts 32-bit units): what is left
        // after it tells a longer value.
        const qsizetype wanted = std::min<qsizetype>(most - out.second.size(), qsizetype(1) << 26) / 4 + 1;
        const uint32_t units = uint32_t(std::min<qsizetype>(wanted, kPieceUnits));
        auto r = reply(
            xcb_get_property_reply, connection_,
            xcb_get_property(connection_, 1, window_, property_, XCB_GET_PROPERTY_TYPE_ANY, offset, units));
        if (!r) return std::nullopt;
        const qsizetype length = xcb_get_property_value_length(r.get());
        if (offset == 0) {
            const qsizetype whole = length + qsizetype(r->bytes_after);
            if (!cut && whole > most) return std::nullopt;
            out.first = r->type;
            out.second.reserve(std::min(whole, most));
        }
        out.second.append(static_cast<const char*>(xcb_get_property_value(r.get())),
                          std::min(length, most - out.second.size()));
        if (r->bytes_after == 0 || out.second.size() >= most || length < qsizetype(units) * 4) return out;
        offset += units;
    }
}

Reader::Answer Reader::convert(const char* selection, const std::string& target, Deadline deadline,
                               qsizetype most, bool cut) {
    Answer answer;
    if (!connected()) return answer;
    const uint32_t sel = (*atom_)(selection), tgt = (*atom_)(target);
    if (sel == XCB_ATOM_NONE || tgt == XCB_ATOM_NONE) return answer;
    property_ = properties_[turn_++ % properties_.size()];
    // Whatever a late answer to an earlier request left there.
    xcb_delete_property(connection_, window_, property_);
    xcb_convert_selection(connection_, window_, sel, tgt, property_, XCB_CURRENT_TIME);
    xcb_flush(connection_);

    for (;;) {
        auto e = XToolkit::nextEvent(connection_, deadline);
        if (!e) {
            answer.outcome = Outcome::unanswered;
            return answer;
        }
        if (XToolkit::type(*e) != XCB_SELECTION_NOTIFY) continue;
        const auto* n = reinterpret_cast<const xcb_selection_notify_event_t*>(e.get());
        // A late answer to an earlier request names another target or another property.
        if (n->selection != sel || n->target != tgt) continue;
        if (n->property != XCB_NONE && n->property != property_) continue;
        if (n->property == XCB_NONE) return answer;
        break;
    }
    auto got = takeProperty(most, cut);
    if (!got || got->first == XCB_ATOM_NONE) return answer;
    if (got->first == (*atom_)("INCR")) {
        // Deleting the property asked for the first piece; a piece of length 0 ends the data.
        QByteArray all;
        // The owner's lower bound of the size: one buffer, not a copy at each doubling.
        if (got->second.size() == 4) {
            quint32 hint = 0;
            std::memcpy(&hint, got->second.constData(), 4);
            all.reserve(std::min<qsizetype>(hint, most));
        }
        for (;;) {
            auto e = XToolkit::nextEvent(connection_, deadline);
            if (!e) {
                answer.outcome = Outcome::unanswered;
                return answer;
            }
            if (XToolkit::type(*e) != XCB_PROPERTY_NOTIFY) continue;
            const auto* p = reinterpret_cast<const xcb_property_notify_event_t*>(e.get());
            if (p->window != window_ || p->atom != property_ || p->state != XCB_PROPERTY_NEW_VALUE) continue;
            auto piece = takeProperty(most - all.size(), cut);
            if (!piece) return answer;
            if (piece->first == XCB_ATOM_NONE) continue;
            // Grown by reserve, which reallocates in place (a mapped block is moved, not
            // copied); appending past the capacity would hold the old buffer and a copy at once.
            if (all.size() + piece->second.size() > all.capacity())
                all.reserve(std::max(all.size() + piece->second.size(), std::min(all.capacity() * 2, most)));
            all.append(piece->second);
            if (piece->second.isEmpty() || (cut && all.size() >= most)) {
                got = std::pair{piece->first, all};
                break;
            }
            if (all.size() > most) return answer;
        }
    }
    answer.outcome = Outcome::answered;
    answer.type = atom_->name(got->first);
    answer.data = std::move(got->second);
    return answer;
}

std::vector<std::string> Reader::targets(const char* selection, Deadline deadline, Outcome* outcome) {
    const Answer answer =
        convert(selection, "TARGETS", deadline, qsizetype(kMostTargets * sizeof(uint32_t)), true);
    if (outcome) *outcome = answer.outcome;
    std::vector<std::string> names;
    if (answer.outcome != Outcome::answered) return names;
    const auto count = size_t(answer.data.size()) / sizeof(uint32_t);
    std::vector<uint32_t> list(count);
    std::memcpy(list.data(), answer.data.constData(), count * sizeof(uint32_t));
    // Every name asked at once: the server answers these, not the owner, in one round trip.
    std::vector<xcb_get_atom_name_cookie_t> cookies;
    for (uint32_t a : list)
        if (a != XCB_ATOM_NONE) cookies.push_back(xcb_get_atom_name(connection_, a));
    xcb_flush(connection_);
    pollfd fd{xcb_get_file_descriptor(connection_), POLLIN, 0};
    for (size_t i = 0; i < cookies.size(); ++i) {
        void* got = nullptr;
        xcb_generic_error_t* error = nullptr;
        // Replies come in order; a late one is waited for only until the deadline.
        while (!xcb_poll_for_reply(connection_, cookies[i].sequence, &got, &error)) {
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (xcb_connection_has_error(connection_) || left.count() <= 0 ||
                (poll(&fd, 1, int(left.count())) < 0 && errno != EINTR)) {
                // The replies still due are dropped as they come.
                for (size_t rest = i; rest < cookies.size(); ++rest)
                    xcb_discard_reply(connection_, cookies[rest].sequence);
                if (outcome) *outcome = Outcome::unanswered;
                return {};
            }
        }
        std::free(error);
        XToolkit::Reply<xcb_get_atom_name_reply_t> r(static_cast<xcb_get_atom_name_reply_t*>(got));
        if (r)
            names.emplace_back(xcb_get_atom_name_name(r.get()),
                               size_t(xcb_get_atom_name_name_length(r.get())));
    }
    return names;
}

std::optional<std::string> primaryText(std::chrono::milliseconds timeout, qsizetype mostBytes) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    Reader reader;
    // A selection past the bound is none: a cut text would be replaced whole by its edited start.
    const Reader::Answer answer = reader.convert("PRIMARY", "UTF8_STRING", deadline, mostBytes, false);
    if (answer.outcome != Reader::Outcome::answered) return std::nullopt;
    if (answer.type == "UTF8_STRING") return answer.data.toStdString();
    // STRING is Latin-1.
    if (answer.type == "STRING") return QString::fromLatin1(answer.data).toStdString();
    return std::nullopt;
}

} // namespace X11Selection
