#pragma once
// One Brisel per user and runtime folder. The first launch binds a Unix socket in the
// abstract namespace, named from the user and the folder: no file stands for it, so no
// temporary-files cleaner can take it away, and the kernel frees the name when the process
// ends, however it ends. A later launch finds the name taken, asks the running one to open
// its settings window, and waits for its answer. Both ends check the other's user.
//
// The listener never waits on a caller. A caller that has sent its whole request is always
// answered; one that has not is held only until its deadline, and only a few such at once:
// past them the one silent longest is hung up on, so a flood of them costs a bounded amount
// and never pushes out a whole request.

#include <QByteArray>
#include <QObject>
#include <QString>

#include <chrono>
#include <deque>
#include <memory>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>

#include "base/Result.h"

class QSocketNotifier;
class QTimer;

class Instance : public QObject {
    Q_OBJECT
  public:
    struct Folder {
        QString path;
        QString note; // for the user, when the folder is not the shared one
    };
    // The private runtime folder ($XDG_RUNTIME_DIR/brisel), made 0700 when missing. Without
    // an absolute XDG_RUNTIME_DIR, or when that folder cannot be made, is not ours alone or
    // is too deep for a socket's path, the fresh folder of PrivateFolder::freshFolder(),
    // with a note that says why; a failure only when that cannot be made either.
    static Result<Folder, QString> privateFolder();
    // Whether a socket of ours in `folder` has a path short enough for a socket.
    static bool socketFits(const QString& folder);

    // The abstract socket name of the instance for `folder` (without the leading NUL), and
    // the address of such a name.
    static QByteArray nameFor(const QString& folder);
    struct Address {
        sockaddr_un un{};
        socklen_t length = 0;
    };
    static Address addressOf(const QByteArray& name);
    // Claims the instance for `folder`: the object that listens when this launch is the
    // first, none when the running instance took the request to open its settings window;
    // a failure says why, in one line.
    static Result<std::unique_ptr<Instance>, QString> claim(const QString& folder);
    // Asks the instance listening on `name` for its settings window; done once it answered.
    static Outcome ask(const QByteArray& name);
    ~Instance() override;

    QByteArray name() const { return name_; }
    // For the user, when this instance could not take its name and serves no later launch.
    QString note() const { return note_; }

    // How long a later launch waits for the answer.
    static constexpr std::chrono::milliseconds kAnswerWait{2000};
    // How long a caller may take to send its request, and how many may be at it at once.
    static constexpr std::chrono::milliseconds kSilentWait{1000};
    static constexpr size_t kMostSilent = 32;
    // Callers taken per wake-up of the listener; the rest wait for the next turn.
    static constexpr int kMostPerWake = 8;

  Q_SIGNALS:
    // A later launch asked for the settings window.
    void settingsAsked();

  private:
    struct Caller {
        int fd;
        QByteArray heard;
        std::chrono::steady_clock::time_point deadline;
        QSocketNotifier* notifier;
    };
    Instance(int listenFd, QByteArray name, QString note);
    static Result<std::unique_ptr<Instance>, QString> listenOn(int fd, QByteArray name, QString note);
    enum class Heard { more, whole, wrong };
    static Heard readInto(int fd, QByteArray& heard);
    void accept();
    // A new caller: queued for an answer, held until its deadline, or hung up on.
    void hear(int fd);
    void readSilent(int fd);
    void take(int fd);
    void forget(std::deque<Caller>::iterator caller, bool close);
    void dropLate();
    void answer();

    int listenFd_;
    QByteArray name_;
    QString note_;
    int spareFd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    QTimer* late_ = nullptr;
    std::deque<Caller> silent_;
    std::vector<int> taken_;
};
