#include "claude/HookServer.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QThread>

#include "claude/HookProtocol.h"

#include <dbus/dbus.h>

namespace {

QString qs(const char* text) {
    return QString::fromLatin1(text);
}

} // namespace

HookReceiver::HookReceiver(std::shared_ptr<Shared> shared, QDBusConnection connection)
    : shared_(std::move(shared)), connection_(std::move(connection)) {}

void HookReceiver::PostNotification(const QString& name, const QVariantMap& userInfo,
                                    const QDBusMessage& message) {
    // The reply goes out when this returns, and the message is released here.
    if (name != qs(HookProtocol::kHookNotification)) return;
    auto event = ClaudeHook::event(userInfo);
    if (!event) return;
    if (shared_->waiting.fetch_add(1) >= HookServer::kMostWaiting) {
        shared_->waiting.fetch_sub(1);
        if (event->alert && event->alert->requestID)
            HookServer::sendAnswer(connection_, *event->alert->requestID, QStringLiteral("ask"));
        return;
    }
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [shared = shared_, e = std::move(*event), caller = message.service()] {
            shared->waiting.fetch_sub(1);
            if (shared->server) shared->server->deliver(e, caller);
        },
        Qt::QueuedConnection);
}

HookServer::HookServer(QDBusConnection connection) : connection_(std::move(connection)) {
    watcher_.setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
    connect(&watcher_, &QDBusServiceWatcher::serviceUnregistered, this, &HookServer::callerGone);
    attach(connection_);
}

void HookServer::attach(QDBusConnection connection) {
    connection_ = std::move(connection);
    shared_ = std::make_shared<HookReceiver::Shared>();
    shared_->server = this;
    // The connection's own thread: its interface object lives there.
    QDBusConnectionInterface* bus = connection_.isConnected() ? connection_.interface() : nullptr;
    receiver_ = new HookReceiver(shared_, connection_);
    if (bus) {
        receiver_->moveToThread(bus->thread());
        receiver_->setParent(bus);
    } else {
        receiver_->setParent(this);
    }
    watcher_.setConnection(connection_);
}

std::unique_ptr<HookServer> HookServer::onOwnConnection() {
    const auto connectOwn = [] {
        static int made = 0;
        QDBusConnection own = QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                                            QStringLiteral("brisel-hooks-%1").arg(++made));
        // Qt offers no bound of its own, and decodes every message whole before anyone sees it.
        if (own.isConnected())
            dbus_connection_set_max_message_size(static_cast<DBusConnection*>(own.internalPointer()),
                                                 kMostMessageBytes);
        return own;
    };
    auto server = std::make_unique<HookServer>(connectOwn());
    server->connect_ = connectOwn;
    server->health_.setInterval(1000);
    connect(&server->health_, &QTimer::timeout, server.get(), &HookServer::checkConnection);
    server->health_.start();
    return server;
}

void HookServer::onReconnected(std::function<void(const QString&, const Outcome&)> reconnected) {
    reconnected_ = std::move(reconnected);
}

void HookServer::checkConnection() {
    if (!connect_ || connection_.isConnected() || !handler_) return;
    // The hooks waiting on the old connection see its name go and leave it to Claude Code.
    std::vector<QString> requests;
    for (const auto& [request, caller] : callers_)
        requests.push_back(request);
    callers_.clear();
    watcher_.setWatchedServices({});
    for (const QString& request : requests)
        if (gone_) gone_(request);
    // The old receiver goes with its connection, once no longer exported there; what it
    // still hands over is dropped.
    if (exported_) connection_.unregisterObject(qs(HookProtocol::kPath));
    shared_->server = nullptr;
    const QString old = connection_.name();
    attach(connect_());
    QDBusConnection::disconnectFromBus(old);
    exported_ = named_ = taken_ = false;
    const Outcome served = serve(handler_, gone_);
    if (reconnected_) reconnected_(busName(), served);
}

HookServer::~HookServer() {
    if (named_) connection_.unregisterService(qs(HookProtocol::kService));
    if (exported_) connection_.unregisterObject(qs(HookProtocol::kPath));
    // The receiver goes with the connection's interface, on its thread: deleted there
    // while exported, Qt's blocking notice of its end would deadlock that thread.
    shared_->server = nullptr;
    if (connect_) QDBusConnection::disconnectFromBus(connection_.name());
}

Outcome HookServer::serve(Handler handler, Gone gone) {
    handler_ = std::move(handler);
    gone_ = std::move(gone);
    if (!connection_.isConnected())
        return QStringLiteral("no session bus, so Claude Code's hooks cannot reach Brisel");
    if (!exported_) {
        exported_ = connection_.registerObject(qs(HookProtocol::kPath), receiver_,
                                               QDBusConnection::ExportScriptableSlots);
        if (!exported_) return QStringLiteral("could not export the hook object on the session bus");
    }
    if (!named_) {
        QDBusConnectionInterface* bus = connection_.interface();
        const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
            bus ? bus->registerService(qs(HookProtocol::kService), QDBusConnectionInterface::DontQueueService,
                                       QDBusConnectionInterface::DontAllowReplacement)
                : QDBusReply<QDBusConnectionInterface::RegisterServiceReply>();
        named_ = reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered;
        taken_ = reply.isValid() && !named_;
        if (!named_)
            return QStringLiteral(
                       "the session bus name %1 is taken, so Claude Code's hooks go to another program")
                .arg(qs(HookProtocol::kService));
    }
    return Done{};
}

void HookServer::deliver(const ClaudeHook::Event& event, const QString& caller) {
    if (event.alert && event.alert->requestID) watch(*event.alert->requestID, caller);
    if (handler_) handler_(event);
}

void HookServer::watch(const QString& request, const QString& caller) {
    if (caller.isEmpty()) return;
    callers_[request] = caller;
    watcher_.addWatchedService(caller);
    // It may have gone before the watch was set: ask once, without waiting here.
    QDBusMessage call =
        QDBusMessage::createMethodCall(qs("org.freedesktop.DBus"), qs("/org/freedesktop/DBus"),
                                       qs("org.freedesktop.DBus"), qs("NameHasOwner"));
    call << caller;
    auto* pending = new QDBusPendingCallWatcher(connection_.asyncCall(call), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this, caller](QDBusPendingCallWatcher* w) {
        const QDBusPendingReply<bool> reply = *w;
        if (reply.isValid() && !reply.value()) callerGone(caller);
        w->deleteLater();
    });
}

void HookServer::callerGone(const QString& caller) {
    watcher_.removeWatchedService(caller);
    std::vector<QString> requests;
    for (auto it = callers_.begin(); it != callers_.end();) {
        if (it->second == caller) {
            requests.push_back(it->first);
            it = callers_.erase(it);
        } else {
            ++it;
        }
    }
    for (const QString& request : requests)
        if (gone_) gone_(request);
}

void HookServer::sendAnswer(QDBusConnection& connection, const QString& request, const QString& behavior) {
    QDBusMessage signal = QDBusMessage::createSignal(qs(HookProtocol::kPath), qs(HookProtocol::kInterface),
                                                     qs(HookProtocol::kSignal));
    QVariantMap info;
    info.insert(QStringLiteral("request"), request);
    info.insert(QStringLiteral("behavior"), behavior);
    signal << qs(HookProtocol::kDecisionNotification) << info;
    connection.send(signal);
}

void HookServer::answer(const QString& request, const QString& behavior) {
    sendAnswer(connection_, request, behavior);
    if (auto it = callers_.find(request); it != callers_.end()) {
        const QString caller = it->second;
        callers_.erase(it);
        bool stillWaits = false;
        for (const auto& [r, c] : callers_)
            stillWaits = stillWaits || c == caller;
        if (!stillWaits) watcher_.removeWatchedService(caller);
    }
}
