#pragma once
// The running application's side of the hook protocol (HookProtocol.h): it owns the
// well-known name, takes each hook process's event, and sends the answers to permission
// requests as signals from the same connection, the one the hooks trust.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <map>
#include <optional>

#include "base/Result.h"
#include "claude/HookAnswers.h"
#include "claude/HookEvent.h"

class HookServer : public QObject, public HookAnswers {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "app.brisel.Brisel")
  public:
    // Gets each event on a later turn of the event loop than the call that brought it, so
    // the hook has its reply before any drawing starts.
    using Handler = std::function<void(const ClaudeHook::Event&)>;
    // The process waiting for this request has gone: nobody receives its answer any more.
    using Gone = std::function<void(const QString& request)>;

    explicit HookServer(QDBusConnection connection = QDBusConnection::sessionBus());
    ~HookServer() override;

    // Exports the object and takes the name, without queueing or replacing another owner.
    // A failure gives the reason in one line.
    Outcome serve(Handler handler, Gone gone);

    void answer(const QString& request, const QString& behavior) override;

    // Another connection held the name when serve() asked for it.
    bool nameTaken() const { return taken_; }

  public Q_SLOTS:
    Q_SCRIPTABLE void PostNotification(const QString& name, const QVariantMap& userInfo,
                                       const QDBusMessage& message);

  private:
    void callerGone(const QString& caller);
    void watch(const QString& request, const QString& caller);

    QDBusConnection connection_;
    QDBusServiceWatcher watcher_;
    Handler handler_;
    Gone gone_;
    bool exported_ = false;
    bool named_ = false;
    bool taken_ = false;
    // Request identifier to the unique bus name of the hook that waits for it.
    std::map<QString, QString> callers_;
};
