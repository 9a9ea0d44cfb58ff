#include "shell/Instance.h"

#include "base/PrivateFolder.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

const QByteArray kSettingsRequest = QByteArrayLiteral("settings\n");

QString errnoText() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

QString Instance::privateFolder(QString* why) {
    // The socket must be where a second launch looks, so no fallback folder here.
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (runtime.isEmpty() || runtime.front() != '/') {
        if (why) *why = QStringLiteral("XDG_RUNTIME_DIR is not set to an absolute path");
        return {};
    }
    const QString folder = QString::fromLocal8Bit(runtime) + QStringLiteral("/brisel");
    if (const auto refused = PrivateFolder::claim(folder)) {
        if (why) *why = *refused;
        return {};
    }
    return folder;
}

Instance::Instance(int lockFd, QString socket) : lockFd_(lockFd), socket_(std::move(socket)) {}

Instance::~Instance() {
    if (server_) server_->close(); // removes the socket file
    ::close(lockFd_);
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
        // We hold the lock, so a socket file here is a killed run's.
        QLocalServer::removeServer(socketPath);
        self->server_ = new QLocalServer(self.get());
        if (!self->server_->listen(socketPath)) {
            if (why) *why = socketPath + QStringLiteral(": ") + self->server_->errorString();
            return nullptr;
        }
        connect(self->server_, &QLocalServer::newConnection, self.get(), &Instance::accept);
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
        if (why) *why = QStringLiteral("Brisel is running but did not take the request: ") + socket.errorString();
        return nullptr;
    }
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(1000);
    *outcome = Outcome::toldFirst;
    return nullptr;
}

void Instance::accept() {
    while (QLocalSocket* peer = server_->nextPendingConnection()) {
        connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
        // One short request per connection; the caller hangs up. Anything longer is not ours.
        connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
            if (peer->canReadLine()) {
                // Not from inside the socket's signal: the settings window may spin an event
                // loop (the key store), in which this socket can be deleted.
                if (peer->readLine(64) == kSettingsRequest)
                    QTimer::singleShot(0, this, [this] { Q_EMIT settingsAsked(); });
            } else if (peer->bytesAvailable() > 64) {
                peer->readAll();
            }
        });
    }
}
