/*
 * Turns window properties and server replies into plain values: the active window, a window's
 * process, class and host, its frame, and whether a compositor runs. Connection owns the xcb
 * connection and the atom table, and the free functions borrow it. They wait for the server's
 * reply, so each call blocks for at least a round trip. A window that has vanished or lacks a
 * property gives an empty value, not an error. ActiveWindowWatch holds a connection of its own,
 * whose socket wakes the Qt event loop when the active window changes.
 */
#include "desktop/x11/X11Ewmh.h"

#include <QSocketNotifier>

#include "desktop/ProcessTree.h"
#include "desktop/x11/XToolkit.h"

#include <xcb/res.h>

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

namespace X11Ewmh {

namespace {

using XToolkit::reply;

// The property's bytes; empty when the window or the property is missing.
std::vector<uint8_t> property(Connection& c, uint32_t window, uint32_t name, uint32_t type, uint32_t longs) {
    auto r =
        reply(xcb_get_property_reply, c.xcb(), xcb_get_property(c.xcb(), 0, window, name, type, 0, longs));
    if (!r || r->type == XCB_NONE) return {};
    const auto* data = static_cast<const uint8_t*>(xcb_get_property_value(r.get()));
    return std::vector<uint8_t>(data, data + xcb_get_property_value_length(r.get()));
}

std::vector<uint32_t> items(Connection& c, uint32_t window, uint32_t name, uint32_t type, uint32_t longs) {
    auto r =
        reply(xcb_get_property_reply, c.xcb(), xcb_get_property(c.xcb(), 0, window, name, type, 0, longs));
    // The format is the width of an item in bits; other widths can't be read as uint32_t.
    if (!r || r->type == XCB_NONE || r->format != 32) return {};
    const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(r.get()));
    // The length is in bytes, hence the division: 12 bytes are 3 items.
    return std::vector<uint32_t>(data, data + xcb_get_property_value_length(r.get()) / 4);
}

std::optional<uint32_t> cardinal(Connection& c, uint32_t window, uint32_t name, uint32_t type) {
    auto v = items(c, window, name, type, 1);
    if (v.empty()) return std::nullopt;
    return v.front();
}

// The pid of the client that made the window, as the server knows it from the socket;
// none when the server cannot tell (a client over TCP, no X-Resource extension).
std::optional<qint64> creatorPid(Connection& c, uint32_t window) {
    // Naming a window id asks about the client that owns it.
    xcb_res_client_id_spec_t spec{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    auto r = reply(xcb_res_query_client_ids_reply, c.xcb(), xcb_res_query_client_ids(c.xcb(), 1, &spec));
    if (!r) return std::nullopt;
    for (auto it = xcb_res_query_client_ids_ids_iterator(r.get()); it.rem;
         xcb_res_client_id_value_next(&it)) {
        if (!(it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID)) continue;
        // An entry without a value would leave nothing to read in the next line.
        if (xcb_res_client_id_value_value_length(it.data) < 1) continue;
        return qint64(*xcb_res_client_id_value_value(it.data));
    }
    return std::nullopt;
}

QByteArray hostName() {
    // Zero-filled and read one byte short, so the name stays terminated even if gethostname cuts
    // it.
    char name[HOST_NAME_MAX + 1] = {};
    if (gethostname(name, sizeof name - 1) != 0) return {};
    return QByteArray(name);
}

} // namespace

// A window that names no machine counts as being on this host. Case is ignored.
bool sameHost(const QByteArray& clientMachine, const QByteArray& host) {
    if (clientMachine.isEmpty()) return true;
    // Some clients give the fully qualified name, others the short one.
    const QByteArray a = clientMachine.toLower(), b = host.toLower();
    if (a == b) return true;
    // Two qualified names must match in full: box.lan and box.home differ, while box and box.lan
    // agree through the short form below.
    if (a.contains('.') && b.contains('.')) return false;
    const auto shortName = [](const QByteArray& n) { return n.contains('.') ? n.left(n.indexOf('.')) : n; };
    return shortName(a) == shortName(b);
}

// Decides whether pid can be taken as a process of this machine. The host must match; a stated pid
// must also be alive and, where the server knows the creator, be that creator. This catches a pid
// that belongs to some unrelated process here.
bool isLocal(const QByteArray& clientMachine, const QByteArray& host, qint64 pid, bool pidAlive,
             std::optional<qint64> creator) {
    if (!sameHost(clientMachine, host)) return false;
    // With no pid to check, the host name alone decides.
    if (pid <= 0) return true;
    return pidAlive && (!creator || *creator == pid);
}

std::vector<uint32_t> items(Connection& c, uint32_t window, const char* name, uint32_t type) {
    // The limit is 65536 items; a longer list is cut without notice.
    return items(c, window, c.atom(name), type, 65536);
}

std::unique_ptr<Connection> Connection::open() {
    int screen = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screen);
    const auto root = XToolkit::rootOf(c, screen);
    if (!root) {
        // No Connection exists yet to own c, so it is closed by hand; after the return below the
        // destructor does it.
        if (c) xcb_disconnect(c);
        return nullptr;
    }
    return std::unique_ptr<Connection>(new Connection(c, *root, screen));
}

Connection::Connection(xcb_connection_t* c, uint32_t root, int screen)
    : c_(c), rootWindow_(root), screen_(screen), atoms_(std::make_unique<XToolkit::Atoms>(c)) {}

Connection::~Connection() {
    xcb_disconnect(c_);
}

std::unique_ptr<ActiveWindowWatch> ActiveWindowWatch::open(std::function<void()> changed) {
    auto events = Connection::open();
    if (!events) return nullptr;
    return std::unique_ptr<ActiveWindowWatch>(new ActiveWindowWatch(std::move(events), std::move(changed)));
}

// Asks for property changes on the root window, where the window manager keeps _NET_ACTIVE_WINDOW.
ActiveWindowWatch::ActiveWindowWatch(std::unique_ptr<Connection> events, std::function<void()> changed)
    : events_(std::move(events)), changed_(std::move(changed)) {
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(events_->xcb(), events_->root(), XCB_CW_EVENT_MASK, &mask);
    active_ = events_->atom("_NET_ACTIVE_WINDOW");
    // Sends the event mask now; nothing else here is sure to push the buffer out before the event
    // loop waits on the socket.
    xcb_flush(events_->xcb());
    notifier_ =
        std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(events_->xcb()), QSocketNotifier::Read);
    // The notifier is also the context object, so the connection to this lambda ends when the
    // notifier is destroyed.
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { read(); });
}

ActiveWindowWatch::~ActiveWindowWatch() = default;

void ActiveWindowWatch::read() {
    bool changed = false;
    // Drains the whole queue, since one wake-up may stand for several events. Other root
    // properties are ignored, and several changes of the active window lead to a single callback,
    // made once the queue is empty.
    while (auto* e = xcb_poll_for_event(events_->xcb())) {
        if (XToolkit::type(*e) == XCB_PROPERTY_NOTIFY &&
            reinterpret_cast<const xcb_property_notify_event_t*>(e)->atom == active_)
            changed = true;
        // xcb hands over each event as malloc'ed memory.
        free(e);
    }
    if (changed) changed_();
}

uint32_t Connection::atom(const char* name) {
    return (*atoms_)(name);
}

std::optional<uint32_t> activeWindow(Connection& c) {
    auto w = cardinal(c, c.root(), c.atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
    // Window managers may write window 0 when nothing is active, which is reported like a missing
    // property.
    if (!w || *w == XCB_NONE) return std::nullopt;
    return w;
}

// Gathers what identifies a window's application. The pid is settled first, because the check for
// a local window depends on it; fields whose property is missing keep an empty or default value.
WindowInfo describe(Connection& c, uint32_t window) {
    WindowInfo info;
    info.window = window;
    if (auto pid = cardinal(c, window, c.atom("_NET_WM_PID"), XCB_ATOM_CARDINAL)) info.pid = *pid;
    auto machine = property(c, window, XCB_ATOM_WM_CLIENT_MACHINE, XCB_ATOM_STRING, 64);
    const QByteArray clientMachine(reinterpret_cast<const char*>(machine.data()), qsizetype(machine.size()));
    // Not asked without a pid, since isLocal then decides before it looks at the creator.
    const std::optional<qint64> creator = info.pid > 0 ? creatorPid(c, window) : std::nullopt;
    // A sandboxed program names its pid as its own namespace numbers it.
    if (creator && *creator != info.pid && ProcessTree::innermostPid(pid_t(*creator)) == pid_t(info.pid))
        info.pid = *creator;
    // The property may carry a terminating zero, which would spoil the comparison of host names.
    info.local = isLocal(clientMachine.contains('\0') ? clientMachine.left(clientMachine.indexOf('\0'))
                                                      : clientMachine,
                         hostName(), info.pid, info.pid > 0 && ProcessTree::alive(pid_t(info.pid)), creator);
    // WM_CLASS is "instance\0class\0".
    auto cls = property(c, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 256);
    const auto nul = std::find(cls.begin(), cls.end(), uint8_t(0));
    if (nul != cls.end()) {
        // Takes the second string: instance xterm with class XTerm gives XTerm. If the last zero
        // is missing, the class runs to the end of the data.
        const auto end = std::find(nul + 1, cls.end(), uint8_t(0));
        info.wmClass = QString::fromLatin1(reinterpret_cast<const char*>(&*nul) + 1, end - nul - 1);
    }
    auto gtk = property(c, window, c.atom("_GTK_APPLICATION_ID"), c.atom("UTF8_STRING"), 256);
    info.gtkApplicationId =
        QString::fromUtf8(reinterpret_cast<const char*>(gtk.data()), qsizetype(gtk.size()));
    return info;
}

std::optional<QRect> frame(Connection& c, uint32_t window) {
    auto geometry = reply(xcb_get_geometry_reply, c.xcb(), xcb_get_geometry(c.xcb(), window));
    if (!geometry) return std::nullopt;
    // The geometry's own position is relative to the parent, which may be the window manager's
    // frame, so the window's corner is translated to root coordinates.
    auto origin = reply(xcb_translate_coordinates_reply, c.xcb(),
                        xcb_translate_coordinates(c.xcb(), window, c.root(), 0, 0));
    if (!origin) return std::nullopt;
    QRect r(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
    // left, right, top, bottom
    auto extents = property(c, window, c.atom("_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 4);
    // Needs all four values of 4 bytes; otherwise the bare client rectangle is returned.
    if (extents.size() >= 16) {
        uint32_t e[4];
        std::memcpy(e, extents.data(), 16);
        // Grows the rectangle outwards: 800x600 at (100, 100) with extents 1, 1, 30, 1 becomes
        // 802x631 at (99, 70).
        r.adjust(-int(e[0]), -int(e[2]), int(e[1]), int(e[3]));
    }
    return r;
}

bool compositing(Connection& c) {
    // A compositing manager owns a selection named after its screen, _NET_WM_CM_S0 for screen 0,
    // so having an owner means one is running.
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(c.screenNumber());
    auto r = reply(xcb_get_selection_owner_reply, c.xcb(),
                   xcb_get_selection_owner(c.xcb(), c.atom(name.constData())));
    return r && r->owner != XCB_NONE;
}

bool hasExtension(Connection& c, const char* name) {
    auto r = reply(xcb_query_extension_reply, c.xcb(),
                   xcb_query_extension(c.xcb(), static_cast<uint16_t>(std::strlen(name)), name));
    return r && r->present;
}

} // namespace X11Ewmh
