/*
 * Plays the desktop's notification service on the session bus and keeps a record of what it was
 * sent. Notify appends an entry to shown, while CloseNotification and press end one through
 * closed, which clears its open flag and signals the bus. Ended entries stay in the list, so they
 * can still be inspected.
 */
#include "NotificationServer.h"

#include <QDBusMessage>

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

} // namespace

bool NotificationServer::start() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The object is exported before the name is claimed, so a client that sees the name appear
    // finds the methods already there.
    if (!bus.registerObject(kPath, this, QDBusConnection::ExportAllSlots)) return false;
    registered_ = bus.registerService(kService);
    return registered_;
}

NotificationServer::~NotificationServer() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (registered_) bus.unregisterService(kService);
    bus.unregisterObject(kPath);
}

NotificationServer::Shown* NotificationServer::find(uint id) {
    for (Shown& s : shown)
        if (s.id == id) return &s;
    return nullptr;
}

QStringList NotificationServer::GetCapabilities() {
    QStringList out{QStringLiteral("body"), QStringLiteral("sound")};
    if (buttons_) out << QStringLiteral("actions");
    return out;
}

uint NotificationServer::Notify(const QString& app, uint replaces, const QString&, const QString& summary,
                                const QString& body, const QStringList& actions, const QVariantMap& hints,
                                int timeout) {
    // A replaced notification keeps its id, as the notification protocol asks.
    Shown* old = replaces ? find(replaces) : nullptr;
    // Zero, an unknown id or an entry found closed gets a fresh id.
    const uint id = old && old->open ? replaces : ++next_;
    if (old) old->open = false;
    shown.push_back({id, app, summary, body, actions, hints, timeout, replaces, true});
    return id;
}

void NotificationServer::CloseNotification(uint id) {
    // Reason 3 is the protocol's code for a close requested by a call; press passes 2, dismissed
    // by the user.
    closed(id, 3);
}

// A signal sent over a connection other than the session one leaves the notification open.
void NotificationServer::press(uint id, const QString& key, QDBusConnection bus, bool stays) {
    QDBusMessage invoked = QDBusMessage::createSignal(kPath, kService, QStringLiteral("ActionInvoked"));
    invoked << id << key;
    bus.send(invoked);
    // Pressed, it goes, as the person dismissed it.
    if (!stays && bus.baseService() == QDBusConnection::sessionBus().baseService()) closed(id, 2);
}

void NotificationServer::closed(uint id, uint reason) {
    bool was = false;
    for (Shown& s : shown)
        if (s.id == id && s.open) {
            s.open = false;
            was = true;
        }
    // An unknown or already closed id sends nothing, so closing twice gives one notice.
    if (!was) return;
    QDBusMessage notice = QDBusMessage::createSignal(kPath, kService, QStringLiteral("NotificationClosed"));
    notice << id << reason;
    QDBusConnection::sessionBus().send(notice);
}
