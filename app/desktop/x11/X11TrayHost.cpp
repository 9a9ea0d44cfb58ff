/*
 * Watches for a tray in two independent ways and emits changed() when either moves. On the X side,
 * read() drains the connection's events and turns them into calls to findManager() and
 * readColors(), which ask the server again and report whether their state moved. On the bus side,
 * signals and property answers end in setStatusHost(). open() takes the first reading of both
 * before returning, so later signals mean a change from that state.
 */
#include "desktop/x11/X11TrayHost.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QPointer>
#include <QSocketNotifier>

#include <algorithm>

#include "desktop/x11/X11Ewmh.h"
#include "desktop/x11/XToolkit.h"

namespace {

const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");

QDBusMessage hostQuestion() {
    QDBusMessage call = QDBusMessage::createMethodCall(
        kWatcher, kWatcherPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call << kWatcher << QStringLiteral("IsStatusNotifierHostRegistered");
    return call;
}

// Get wraps the property in a variant, so the value is unwrapped twice. An error, a timeout or an
// empty reply counts as no host.
bool hostIn(const QDBusMessage& reply) {
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
           qvariant_cast<QDBusVariant>(reply.arguments().first()).variant().toBool();
}

} // namespace

std::unique_ptr<X11TrayHost> X11TrayHost::open(QDBusConnection bus, int limitMs) {
    auto c = X11Ewmh::Connection::open();
    if (!c) return nullptr;
    std::unique_ptr<X11TrayHost> host(new X11TrayHost(std::move(c), bus));
    // The constructor has subscribed to the bus by now, so a host that registers around this
    // blocking call is still heard. The flag is set directly because nobody can be connected to
    // changed() yet.
    if (bus.isConnected()) host->statusHost_ = hostIn(bus.call(hostQuestion(), QDBus::Block, limitMs));
    return host;
}

X11TrayHost::X11TrayHost(std::unique_ptr<X11Ewmh::Connection> c, QDBusConnection bus)
    : c_(std::move(c)), bus_(std::move(bus)),
      watcher_(kWatcher, bus_,
               QDBusServiceWatcher::WatchForRegistration | QDBusServiceWatcher::WatchForUnregistration) {
    // Each screen has its own tray selection: screen 0 gives _NET_SYSTEM_TRAY_S0.
    const QByteArray name = "_NET_SYSTEM_TRAY_S" + QByteArray::number(c_->screenNumber());
    selection_ = c_->atom(name.constData());
    managerAtom_ = c_->atom("MANAGER");
    colorsAtom_ = c_->atom("_NET_SYSTEM_TRAY_COLORS");
    // A new tray announces itself to the root window's structure listeners.
    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    // Selected before the owner is looked up, so a tray starting in between is either found or
    // announced.
    xcb_change_window_attributes(c_->xcb(), c_->root(), XCB_CW_EVENT_MASK, &mask);
    findManager();
    notifier_ = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(c_->xcb()), QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { read(); });
    // Replies read above may have queued events that leave nothing on the socket.
    QMetaObject::invokeMethod(
        this, [this] { read(); }, Qt::QueuedConnection);

    if (bus_.isConnected()) {
        connect(&watcher_, &QDBusServiceWatcher::serviceRegistered, this, [this] { askStatusHost(); });
        connect(&watcher_, &QDBusServiceWatcher::serviceUnregistered, this, [this] {
            // Voids an answer still under way, which would otherwise report a host of the watcher
            // that just left.
            ++asks_;
            setStatusHost(false);
        });
        bus_.connect(kWatcher, kWatcherPath, kWatcher, QStringLiteral("StatusNotifierHostRegistered"), this,
                     SLOT(hostRegistered()));
    }
}

// Defined here, where Connection is a complete type. notifier_ is declared after c_ and so goes
// first, while the connection still exists.
X11TrayHost::~X11TrayHost() = default;

void X11TrayHost::read() {
    bool moved = false;
    // The round trips made inside the loop can queue further events without waking the notifier,
    // so it runs until the queue is empty.
    while (auto* e = xcb_poll_for_event(c_->xcb())) {
        const XToolkit::Event event(e);
        switch (XToolkit::type(*e)) {
        case XCB_CLIENT_MESSAGE: {
            const auto* m = reinterpret_cast<const xcb_client_message_event_t*>(e);
            // data32[1] names the selection taken, which leaves out managers of other selections
            // and screens. The window in the message is not used: findManager() asks for the
            // current owner, as the announcement may be stale.
            if (m->type == managerAtom_ && m->format == 32 && m->data.data32[1] == selection_)
                moved |= findManager();
            break;
        }
        case XCB_DESTROY_NOTIFY:
            if (reinterpret_cast<const xcb_destroy_notify_event_t*>(e)->window == manager_) {
                manager_ = 0;
                moved = true;
                // A tray handing over to another may have announced it already.
                findManager();
            }
            break;
        case XCB_PROPERTY_NOTIFY: {
            const auto* p = reinterpret_cast<const xcb_property_notify_event_t*>(e);
            if (p->window == manager_ && p->atom == colorsAtom_) moved |= readColors();
            break;
        }
        default:
            break;
        }
    }
    // One signal for the whole batch, sent once manager and colours have settled.
    if (moved) emit changed();
}

bool X11TrayHost::findManager() {
    const uint32_t before = manager_;
    auto owner = XToolkit::reply(xcb_get_selection_owner_reply, c_->xcb(),
                                 xcb_get_selection_owner(c_->xcb(), selection_));
    manager_ = owner ? owner->owner : 0;
    if (manager_) {
        // Checked: the tray may be gone again already, and then no notice of its end comes.
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
        if (!XToolkit::accepted(c_->xcb(), xcb_change_window_attributes_checked(c_->xcb(), manager_,
                                                                                XCB_CW_EVENT_MASK, &mask)))
            manager_ = 0;
    }
    // Read after the property events are selected, so a later change brings a notice. Kept out of
    // the return expression, where || would skip it for a new manager; without a manager it clears
    // the old colour.
    const bool colors = readColors();
    return manager_ != before || colors;
}

bool X11TrayHost::readColors() {
    std::optional<QColor> found;
    if (manager_) {
        // Foreground, error, warning and success, red, green and blue each, 16 bits a channel.
        auto r =
            XToolkit::reply(xcb_get_property_reply, c_->xcb(),
                            xcb_get_property(c_->xcb(), 0, manager_, colorsAtom_, XCB_ATOM_CARDINAL, 0, 12));
        // The request counts 32-bit units, but this length is in bytes: 12 bytes are three values,
        // enough for the foreground used here.
        if (r && r->format == 32 && xcb_get_property_value_length(r.get()) >= 12) {
            const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(r.get()));
            // Clamped, since a plain cast would wrap: 0x10000 would become 0 instead of 0xffff.
            found = QColor::fromRgba64(qRgba64(quint16(std::min<uint32_t>(v[0], 0xffff)),
                                               quint16(std::min<uint32_t>(v[1], 0xffff)),
                                               quint16(std::min<uint32_t>(v[2], 0xffff)), 0xffff));
        }
    }
    // Two empty values compare equal, so a tray without colours following another such tray is no
    // change.
    if (found == foreground_) return false;
    foreground_ = found;
    return true;
}

void X11TrayHost::hostRegistered() {
    setStatusHost(true);
}

void X11TrayHost::askStatusHost() {
    // Numbers the question: if this is 1 and the service leaves, asks_ becomes 2 and the late
    // answer is dropped.
    const int mine = ++asks_;
    auto* pending = new QDBusPendingCallWatcher(bus_.asyncCall(hostQuestion(), 2000), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this, pending, mine] {
        pending->deleteLater();
        if (mine == asks_) setStatusHost(hostIn(pending->reply()));
    });
}

void X11TrayHost::setStatusHost(bool on) {
    if (on == statusHost_) return;
    statusHost_ = on;
    emit changed();
}
