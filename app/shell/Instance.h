#pragma once
// One Brisel per user. The first launch holds a lock file and listens on a local socket,
// both in the private runtime folder; a later launch finds the lock taken, asks the running
// one to open its settings window, and exits. A socket left by a killed run is removed by
// the next holder of the lock, which is only ever the one live instance.

#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;

class Instance : public QObject {
    Q_OBJECT
  public:
    enum class Outcome { first, toldFirst, failed };

    // The private runtime folder ($XDG_RUNTIME_DIR/brisel), made 0700 when missing; empty,
    // with the reason, when it cannot be made or is not ours alone. Without an absolute
    // XDG_RUNTIME_DIR, the fresh folder of PrivateFolder::path(), with a note in `why`.
    static QString privateFolder(QString* why = nullptr);

    // Claims the instance in `folder`. `first`: the returned object listens. `toldFirst`:
    // the running instance was asked to open its settings window. `failed`: `why` says why.
    static std::unique_ptr<Instance> claim(const QString& folder, Outcome* outcome, QString* why);
    ~Instance() override;

    QString socketPath() const { return socket_; }

  Q_SIGNALS:
    // A later launch asked for the settings window.
    void settingsAsked();

  private:
    Instance(int lockFd, QString socket);
    void accept();

    int lockFd_;
    QString socket_;
    QLocalServer* server_ = nullptr;
};
