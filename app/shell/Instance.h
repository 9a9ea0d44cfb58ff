#pragma once
// One Brisel per user. The first launch holds a lock file and listens on a local socket,
// both in the private runtime folder; a later launch finds the lock taken, asks the running
// one to open its settings window, and exits. A socket left by a killed run is removed by
// the next holder of the lock, which is only ever the one live instance. Callers are held
// a short time and few at once, and one spare descriptor lets the listener shed a caller
// when the process has none left, so that no flood of connections closes it.

#include <QObject>
#include <QString>

#include <chrono>
#include <deque>
#include <memory>

#include "base/Result.h"

class QLocalSocket;
class QSocketNotifier;

class Instance : public QObject {
    Q_OBJECT
  public:
    struct Folder {
        QString path;
        QString note; // for the user, when the folder is not the shared one
    };
    // The private runtime folder ($XDG_RUNTIME_DIR/brisel), made 0700 when missing. Without
    // an absolute XDG_RUNTIME_DIR, or when that folder cannot be made, is not ours alone or
    // is too deep for the socket's path, the fresh folder of PrivateFolder::freshFolder(),
    // with a note that says why; a failure only when that cannot be made either.
    static Result<Folder, QString> privateFolder();
    // Whether the instance's socket in `folder` has a path short enough for a socket.
    static bool socketFits(const QString& folder);

    // Claims the instance in `folder`: the object that listens when this launch is the first,
    // none when the running instance was asked to open its settings window; a failure says why.
    static Result<std::unique_ptr<Instance>, QString> claim(const QString& folder);
    ~Instance() override;

    QString socketPath() const { return socket_; }
    // Names the bus connection of this instance in the lock file, for the hook processes
    // to tell the running instance from another owner of the bus name (HookProtocol.h).
    bool vouch(const QString& busName);

    // A request is one short line; a caller that has not sent it in time, or sends more,
    // is hung up on, and past a few callers at once the oldest goes.
    static constexpr qsizetype kMostLine = 64;
    static constexpr std::chrono::milliseconds kIdle{2000};
    static constexpr size_t kMostCallers = 4;
    // Callers taken per wake-up of the listener; the rest wait for the next turn.
    static constexpr int kMostPerWake = 8;

  Q_SIGNALS:
    // A later launch asked for the settings window.
    void settingsAsked();

  private:
    Instance(int lockFd, QString socket);
    Outcome listen();
    void accept();
    void take(int fd);
    void read(QLocalSocket* caller);
    void drop(QLocalSocket* caller);

    int lockFd_;
    QString socket_;
    int listenFd_ = -1;
    int spareFd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    std::deque<QLocalSocket*> callers_;
};
