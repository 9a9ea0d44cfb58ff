#include "shell/Instance.h"

#include "base/PrivateFolder.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

const QByteArray kSettingsRequest = QByteArrayLiteral("settings\n");

QString errnoText() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

QString Instance::privateFolder(QString* why) {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (runtime.isEmpty() || runtime.front() != '/') {
        // No runtime folder to share with a second launch: this run keeps to a fresh folder
        // of its own, so a second launch starts an instance of its own too.
        const QString fresh = PrivateFolder::path();
        if (why)
            *why = fresh.isEmpty()
                       ? QStringLiteral("XDG_RUNTIME_DIR is not set to an absolute path, and no "
                                        "private temporary folder can be made")
                       : QStringLiteral("XDG_RUNTIME_DIR is not set to an absolute path; using ") + fresh;
        return fresh;
    }
    const QString folder = QString::fromLocal8Bit(runtime) + QStringLiteral("/brisel");
    if (const ::Outcome claimed = PrivateFolder::claim(folder); !claimed) {
        if (why) *why = claimed.error();
        return {};
    }
    return folder;
}

Instance::Instance(int lockFd, QString socket) : lockFd_(lockFd), socket_(std::move(socket)) {}

Instance::~Instance() {
    delete notifier_;
    if (listenFd_ >= 0) {
        ::close(listenFd_);
        ::unlink(socket_.toLocal8Bit().constData());
    }
    if (spareFd_ >= 0) ::close(spareFd_);
    ::close(lockFd_);
}

bool Instance::listen(QString* why) {
    const QByteArray path = socket_.toLocal8Bit();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (size_t(path.size()) >= sizeof(address.sun_path)) {
        if (why) *why = socket_ + QStringLiteral(": the path is too long for a socket");
        return false;
    }
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    // We hold the lock, so a socket file here is a killed run's.
    ::unlink(path.constData());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(fd, 16) != 0) {
        if (why) *why = socket_ + QStringLiteral(": ") + errnoText();
        if (fd >= 0) ::close(fd);
        return false;
    }
    listenFd_ = fd;
    spareFd_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    notifier_ = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read);
    connect(notifier_, &QSocketNotifier::activated, this, &Instance::accept);
    return true;
}

std::unique_ptr<Instance> Instance::claim(const QString& folder, Outcome* outcome, QString* why) {
    *outcome = Outcome::failed;
    const QByteArray lockPath = (folder + QStringLiteral("/instance.lock")).toLocal8Bit();
    const QString socketPath = folder + QStringLiteral("/instance.socket");
    const int fd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        if (why) *why = QString::fromLocal8Bit(lockPath) + QStringLiteral(": ") + errnoText();
        return nullptr;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
        std::unique_ptr<Instance> self(new Instance(fd, socketPath));
        if (!self->listen(why)) return nullptr;
        *outcome = Outcome::first;
        return self;
    }
    const int lockErrno = errno;
    ::close(fd);
    if (lockErrno != EWOULDBLOCK) {
        errno = lockErrno;
        if (why) *why = QString::fromLocal8Bit(lockPath) + QStringLiteral(": ") + errnoText();
        return nullptr;
    }
    // The running instance takes the lock a moment before it listens: give it a little time.
    QLocalSocket socket;
    const QDeadlineTimer deadline(3000);
    for (;;) {
        socket.connectToServer(socketPath);
        if (socket.waitForConnected(500)) break;
        if (deadline.hasExpired()) {
            if (why) *why = QStringLiteral("Brisel is running but does not answer on ") + socketPath;
            return nullptr;
        }
        QThread::msleep(50);
    }
    socket.write(kSettingsRequest);
    if (!socket.waitForBytesWritten(2000)) {
        if (why)
            *why = QStringLiteral("Brisel is running but did not take the request: ") + socket.errorString();
        return nullptr;
    }
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(1000);
    *outcome = Outcome::toldFirst;
    return nullptr;
}

void Instance::accept() {
    for (;;) {
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd >= 0) {
            take(fd);
            continue;
        }
        if (errno == EINTR) continue;
        if (errno != EMFILE && errno != ENFILE) return;
        // No descriptor left: the spare one takes the caller only to hang up, so that it
        // does not wake us again and again.
        if (spareFd_ >= 0) {
            ::close(spareFd_);
            const int shed = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (shed >= 0) ::close(shed);
            spareFd_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            if (shed >= 0) continue;
        }
        // Not even that: listen again a moment later, when descriptors may be free.
        notifier_->setEnabled(false);
        QTimer::singleShot(100, this, [this] {
            if (spareFd_ < 0) spareFd_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            notifier_->setEnabled(true);
        });
        return;
    }
}

void Instance::take(int fd) {
    auto* caller = new QLocalSocket(this);
    if (!caller->setSocketDescriptor(fd)) {
        delete caller;
        ::close(fd);
        return;
    }
    // Qt stops reading from the socket once this much waits unread.
    caller->setReadBufferSize(kMostLine);
    callers_.push_back(caller);
    connect(caller, &QLocalSocket::readyRead, this, [this, caller] { read(caller); });
    connect(caller, &QLocalSocket::disconnected, this, [this, caller] { drop(caller); });
    QTimer::singleShot(kIdle, caller, [this, caller] { drop(caller); });
    if (callers_.size() > kMostCallers) drop(callers_.front());
    // It may have written before we took it.
    if (caller->bytesAvailable() > 0) read(caller);
}

void Instance::read(QLocalSocket* caller) {
    if (caller->canReadLine()) {
        // Not from inside the socket's signal: the settings window may spin an event loop
        // (the key store), in which this socket can be deleted.
        if (caller->readLine(kMostLine + 1) == kSettingsRequest)
            QTimer::singleShot(0, this, [this] { Q_EMIT settingsAsked(); });
        // One request per connection.
        drop(caller);
    } else if (caller->bytesAvailable() >= kMostLine) {
        drop(caller);
    }
}

void Instance::drop(QLocalSocket* caller) {
    const auto at = std::find(callers_.begin(), callers_.end(), caller);
    if (at == callers_.end()) return;
    callers_.erase(at);
    caller->disconnect(this);
    caller->abort();
    caller->deleteLater();
}
