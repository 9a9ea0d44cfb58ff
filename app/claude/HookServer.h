#pragma once
// The running application's side of the hook protocol (HookProtocol.h): it owns the
// well-known name, takes each hook process's event, and sends the answers to permission
// requests as signals from the same connection, the one the hooks trust.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "base/Result.h"
#include "claude/HookAnswers.h"
#include "claude/HookEvent.h"

class HookServer;

// The exported object. It lives on the bus connection's own thread, so every message
// anyone sends to it is read, decoded and released there: a message released on the main
// thread makes libdbus switch the connection's read watch from the wrong thread, which Qt
// cannot do, and the connection then reads nothing ever again. Only the decoded, bounded
// event crosses to the main thread.
class HookReceiver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "app.brisel.Brisel")
  public:
    // What the receiver and the main thread share; `server` is read and cleared on the
    // main thread only.
    struct Shared {
        std::atomic<int> waiting{0};
        HookServer* server = nullptr;
    };
    HookReceiver(std::shared_ptr<Shared> shared, QDBusConnection connection);

  public Q_SLOTS:
    Q_SCRIPTABLE void PostNotification(const QString& name, const QVariantMap& userInfo,
                                       const QDBusMessage& message);

  private:
    std::shared_ptr<Shared> shared_;
    QDBusConnection connection_;
};

class HookServer : public QObject, public HookAnswers {
    Q_OBJECT
  public:
    // Events handed to the main thread and not yet handled, at most: past it a flood's
    // requests are answered "ask" at once and its notices dropped.
    static constexpr int kMostWaiting = 64;

    // Gets each event on a later turn of the event loop than the call that brought it, so
    // the hook has its reply before any drawing starts.
    using Handler = std::function<void(const ClaudeHook::Event&)>;
    // The process waiting for this request has gone: nobody receives its answer any more.
    using Gone = std::function<void(const QString& request)>;

    explicit HookServer(QDBusConnection connection = QDBusConnection::sessionBus());
    // On a session-bus connection of its own that takes no message larger than
    // kMostMessageBytes: the bus library ends a connection that is sent a larger one before
    // reading its body, and the server then connects again and serves anew.
    static std::unique_ptr<HookServer> onOwnConnection();
    ~HookServer() override;

    // A hook's event is a few KiB; nothing a hook sends comes near this.
    static constexpr long kMostMessageBytes = 1 << 20;

    // The unique bus name of the connection the server answers from.
    QString busName() const { return connection_.baseService(); }
    // Told the new connection's unique name, and how serving went, after each reconnection.
    void onReconnected(std::function<void(const QString& busName, const Outcome& served)> reconnected);

    // Exports the object and takes the name, without queueing or replacing another owner.
    // A failure gives the reason in one line.
    Outcome serve(Handler handler, Gone gone);

    void answer(const QString& request, const QString& behavior) override;

    // Another connection held the name when serve() asked for it.
    bool nameTaken() const { return taken_; }

  private:
    friend class HookReceiver;
    // Makes the receiver of `connection` and watches its callers.
    void attach(QDBusConnection connection);
    // When the own connection has ended: the waiting requests are gone, and a new one serves.
    void checkConnection();
    // Answers from any thread.
    static void sendAnswer(QDBusConnection& connection, const QString& request, const QString& behavior);
    // Main thread: one event a receiver took, with the caller's unique name.
    void deliver(const ClaudeHook::Event& event, const QString& caller);
    void callerGone(const QString& caller);
    void watch(const QString& request, const QString& caller);

    QDBusConnection connection_;
    // How the own connection is made again; none for a connection given by the caller.
    std::function<QDBusConnection()> connect_;
    std::function<void(const QString&, const Outcome&)> reconnected_;
    QTimer health_;
    QDBusServiceWatcher watcher_;
    Handler handler_;
    Gone gone_;
    std::shared_ptr<HookReceiver::Shared> shared_;
    // Deleted on its own thread.
    HookReceiver* receiver_ = nullptr;
    bool exported_ = false;
    bool named_ = false;
    bool taken_ = false;
    // Request identifier to the unique bus name of the hook that waits for it.
    std::map<QString, QString> callers_;
};
