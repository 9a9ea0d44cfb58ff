#include "shell/Instance.h"

#include "base/PrivateFolder.h"
#include "claude/HookProtocol.h"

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
const QString kSocketName = QStringLiteral("/instance.socket");

QString errnoText() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

bool Instance::socketFits(const QString& folder) {
    return size_t((folder + kSocketName).toLocal8Bit().size()) < sizeof(sockaddr_un::sun_path);
}

Result<Instance::Folder, QString> Instance::privateFolder() {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    QString why;
    if (runtime.isEmpty() || runtime.front() != '/') {
        why = QStringLiteral("XDG_RUNTIME_DIR is not set to an absolute path");
    } else {
        const QString folder = QString::fromLocal8Bit(runtime) + QStringLiteral("/brisel");
        if (const Outcome claimed = PrivateFolder::claim(folder); !claimed)
            why = claimed.error();
        else if (!socketFits(folder))
            why = folder + QStringLiteral(": the path is too long for a socket");
        else
            return Folder{folder, {}};
    }
    // No runtime folder to share with a second launch: this run keeps to a fresh folder of
    // its own, so a second launch starts an instance of its own too.
    const QString fresh = PrivateFolder::freshFolder();
    if (fresh.isEmpty()) return why + QStringLiteral(", and no private temporary folder can be made");
    return Folder{fresh, why + QStringLiteral("; using ") + fresh};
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

Outcome Instance::listen() {
    const QByteArray path = socket_.toLocal8Bit();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (size_t(path.size()) >= sizeof(address.sun_path))
        return socket_ + QStringLiteral(": the path is too long for a socket");
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    // We hold the lock, so a socket file here is a killed run's.
    ::unlink(path.constData());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(fd, 16) != 0) {
        const QString why = socket_ + QStringLiteral(": ") + errnoText();
        if (fd >= 0) ::close(fd);
        return why;
    }
    listenFd_ = fd;
    spareFd_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    notifier_ = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &Instance::accept);
    return Done{};
}

Result<std::unique_ptr<Instance>, QString> Instance::claim(const QString& folder) {
    const QByteArray lockPath =
        (folder + QLatin1Char('/') + QLatin1String(HookProtocol::kInstanceLock)).toLocal8Bit();
    const QString socketPath = folder + kSocketName;
    const int fd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return QString::fromLocal8Bit(lockPath) + QStringLiteral(": ") + errnoText();
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
        std::unique_ptr<Instance> self(new Instance(fd, socketPath));
        if (Outcome listening = self->listen(); !listening) return listening.error();
        return self;
    }
    const int lockErrno = errno;
    ::close(fd);
    if (lockErrno != EWOULDBLOCK) {
        errno = lockErrno;
        return QString::fromLocal8Bit(lockPath) + QStringLiteral(": ") + errnoText();
    }
    // The running instance takes the lock a moment before it listens: give it a little time.
    QLocalSocket socket;
    const QDeadlineTimer deadline(3000);
    for (;;) {
        socket.connectToServer(socketPath);
        if (socket.waitForConnected(500)) break;
        if (deadline.hasExpired())
            return QStringLiteral("Brisel is running but does not answer on ") + socketPath;
        QThread::msleep(50);
    }
    socket.write(kSettingsRequest);
    if (!socket.waitForBytesWritten(2000))
        return QStringLiteral("Brisel is running but did not take the request: ") + socket.errorString();
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(1000);
    return std::unique_ptr<Instance>();
}

bool Instance::vouch(const QString& busName) {
    const QByteArray line = busName.toUtf8() + '\n';
    return ::ftruncate(lockFd_, 0) == 0 &&
           ::pwrite(lockFd_, line.constData(), size_t(line.size()), 0) == line.size();
}

void Instance::accept() {
    // A few callers per wake-up: a burst of them waits in the backlog while the event loop
    // turns, and the ones already dropped are deleted in between.
    for (int taken = 0; taken < kMostPerWake;) {
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd >= 0) {
            take(fd);
            ++taken;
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
            if (shed >= 0) {
                ++taken;
                continue;
            }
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
