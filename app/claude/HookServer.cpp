#include "claude/HookServer.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "base/Accepting.h"
#include "base/PrivateFolder.h"
#include "claude/HookProtocol.h"

struct HookServer::Caller {
    int fd = -1;
    QSocketNotifier* notifier = nullptr;
    QByteArray buffer;
    // Still sending its frame; afterwards it only waits for its answer.
    bool sending = true;
    qint64 since = 0;
    // The request it waits for; empty for a notice.
    QString request;
    // Its request has reached the handler, which shows it.
    bool delivered = false;
    // Bytes sent after the frame: a hook sends none.
    qsizetype extra = 0;
    std::list<std::unique_ptr<Caller>>::iterator at;
};

namespace {

const QByteArray kTaken = QByteArrayLiteral("{\"taken\":true}\n");

qint64 nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

QString errnoText() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// The user information as the bus once carried it: texts and integers; anything else is left out.
QVariantMap userInfo(const QJsonObject& info) {
    QVariantMap out;
    for (auto it = info.begin(); it != info.end(); ++it) {
        const QVariant value = it.value().toVariant();
        if (value.typeId() == QMetaType::QString || value.typeId() == QMetaType::LongLong)
            out.insert(it.key(), value);
    }
    return out;
}

} // namespace

HookServer::HookServer() {
    sweep_.setInterval(250);
    connect(&sweep_, &QTimer::timeout, this, &HookServer::sweep);
    check_.setInterval(kCheckEvery);
    connect(&check_, &QTimer::timeout, this, &HookServer::checkSocket);
}

HookServer::~HookServer() {
    // The waiting hooks see their connections end, as when the application quits.
    while (!callers_.empty())
        drop(callers_.front().get(), false);
    const QByteArray path = QFile::encodeName(socketPath());
    struct stat st {};
    const bool ours = listenFd_ >= 0 && ::stat(path.constData(), &st) == 0 && st.st_dev == socketDev_ &&
                      st.st_ino == socketIno_;
    stopListening();
    if (ours) ::unlink(path.constData());
    if (spareFd_ >= 0) ::close(spareFd_);
}

QString HookServer::socketPath() const {
    return folder_ + QLatin1Char('/') +
           QString::fromLatin1(HookProtocol::kSocket.data(), qsizetype(HookProtocol::kSocket.size()));
}

Outcome HookServer::serve(Handler handler, Gone gone) {
    handler_ = std::move(handler);
    gone_ = std::move(gone);
    if (folder_.isEmpty()) return QStringLiteral("no private folder for Claude Code's hooks to reach Brisel");
    Accepting::refill(spareFd_);
    const Outcome listening = listenFd_ >= 0 ? Outcome(Done{}) : listen();
    check_.start();
    return listening;
}

Outcome HookServer::listen() {
    const QByteArray path = QFile::encodeName(socketPath());
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (size_t(path.size()) >= sizeof(address.sun_path))
        return socketPath() + QStringLiteral(": the path is too long for a socket");
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    // The folder is ours alone and this is the one instance: what is there is a killed run's.
    ::unlink(path.constData());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    struct stat st {};
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        ::chmod(path.constData(), 0600) != 0 || ::listen(fd, SOMAXCONN) != 0 ||
        ::stat(path.constData(), &st) != 0) {
        const QString why = socketPath() + QStringLiteral(": ") + errnoText();
        if (fd >= 0) ::close(fd);
        return why;
    }
    listenFd_ = fd;
    socketDev_ = st.st_dev;
    socketIno_ = st.st_ino;
    listener_ = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, this);
    connect(listener_, &QSocketNotifier::activated, this, &HookServer::accept);
    return Done{};
}

void HookServer::stopListening() {
    if (listenFd_ < 0) return;
    delete listener_;
    listener_ = nullptr;
    ::close(listenFd_);
    listenFd_ = -1;
}

void HookServer::checkSocket() {
    const QByteArray path = QFile::encodeName(socketPath());
    struct stat st {};
    if (listenFd_ >= 0 && ::stat(path.constData(), &st) == 0 && st.st_dev == socketDev_ &&
        st.st_ino == socketIno_)
        return;
    // Gone from the folder (a cleaner of old files, say): hooks cannot find it any more.
    // What already waits in the old queue is taken first.
    if (listenFd_ >= 0)
        for (int round = 0; round < 16; ++round)
            accept();
    stopListening();
    Outcome again = PrivateFolder::claim(folder_);
    if (again) again = listen();
    if (!toldRelisten_ && say_) {
        toldRelisten_ = true;
        say_(again ? QStringLiteral("Brisel: the hook socket %1 had gone; it is back.").arg(socketPath())
                   : QStringLiteral("Brisel: the hook socket %1 has gone and cannot be made again: %2.")
                         .arg(socketPath(), again.error()));
    }
}

void HookServer::accept() {
    if (listenFd_ < 0) return;
    if (Accepting::some(listenFd_, spareFd_, kMostPerWake, [this](int fd) { take(fd); }) ==
        Accepting::Outcome::drained)
        return;
    // Not a descriptor left: listen again a moment later, when some may be free.
    listener_->setEnabled(false);
    QTimer::singleShot(100, this, [this] {
        Accepting::refill(spareFd_);
        if (listener_) listener_->setEnabled(true);
    });
}

void HookServer::take(int fd) {
    // Only this user can enter the folder; the kernel's word on it costs nothing.
    const std::optional<ucred> peer = Accepting::peer(fd);
    if (!peer || peer->uid != ::getuid()) {
        ::close(fd);
        return;
    }
    auto owned = std::make_unique<Caller>();
    Caller* caller = owned.get();
    caller->fd = fd;
    caller->since = nowMs();
    callers_.push_back(std::move(owned));
    caller->at = std::prev(callers_.end());
    ++sending_;
    caller->notifier = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, this);
    connect(caller->notifier, &QSocketNotifier::activated, this, [this, caller] { read(caller); });
    // A hook has written its frame by now: it is taken at once, before any other caller can push it out.
    read(caller);
    while (sending_ > kMostSending) {
        for (const auto& c : callers_)
            if (c->sending) {
                drop(c.get());
                break;
            }
    }
    shed();
    if (sending_ > 0 && !sweep_.isActive()) sweep_.start();
}

void HookServer::read(Caller* caller) {
    char chunk[65536];
    for (qsizetype got = 0; got < kMostReadPerWake;) {
        const qsizetype room = caller->sending
                                   ? qsizetype(HookProtocol::kMostFrameBytes) + 1 - caller->buffer.size()
                                   : qsizetype(sizeof chunk);
        const ssize_t n = ::recv(caller->fd, chunk, size_t(std::min<qsizetype>(room, sizeof chunk)), 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return;
        // Its end (or an error) before the frame, or the hook gone while it waits.
        if (n <= 0) {
            drop(caller);
            return;
        }
        got += n;
        if (!caller->sending) {
            caller->extra += n;
            if (caller->extra > qsizetype(HookProtocol::kMostReplyBytes)) {
                drop(caller);
                return;
            }
            continue;
        }
        const qsizetype from = caller->buffer.size();
        caller->buffer.append(chunk, qsizetype(n));
        held_ += n;
        if (const qsizetype end = caller->buffer.indexOf('\n', from); end >= 0) {
            framed(caller, end);
            return;
        }
        if (caller->buffer.size() > qsizetype(HookProtocol::kMostFrameBytes)) {
            drop(caller);
            return;
        }
        if (held_ > kMostHeld) {
            shed(); // it may be this one
            return;
        }
    }
}

void HookServer::framed(Caller* caller, qsizetype end) {
    caller->sending = false;
    --sending_;
    const QJsonDocument frame = QJsonDocument::fromJson(caller->buffer.left(end));
    caller->extra = caller->buffer.size() - end - 1;
    held_ -= caller->buffer.size();
    caller->buffer = QByteArray();
    const QJsonObject object = frame.object();
    std::optional<ClaudeHook::Event> event;
    if (object.value(QStringLiteral("name")).toString() == QLatin1String(HookProtocol::kHookNotification) &&
        object.value(QStringLiteral("info")).isObject())
        event = ClaudeHook::event(userInfo(object.value(QStringLiteral("info")).toObject()));
    if (!event) {
        drop(caller);
        return;
    }
    const bool request = event->alert && event->alert->requestID;
    if (queued_ >= kMostWaiting) {
        sendLine(caller->fd, request ? QByteArrayLiteral("{\"behavior\":\"ask\"}\n") : kTaken);
        drop(caller, false);
        return;
    }
    sendLine(caller->fd, kTaken);
    if (request) {
        // Ours, not the hook's: no other connection can name it, or take its answer.
        const QString id = QString::number(++serial_);
        event->alert->requestID = id;
        caller->request = id;
        waiting_[id] = caller;
    } else {
        drop(caller, false);
    }
    ++queued_;
    QMetaObject::invokeMethod(
        this,
        [this, e = std::move(*event)]() mutable {
            --queued_;
            if (e.alert && e.alert->requestID) {
                const auto it = waiting_.find(*e.alert->requestID);
                // Its hook has gone already: the session is told, no card waits for an answer.
                if (it == waiting_.end())
                    e.alert.reset();
                else
                    it->second->delivered = true;
            }
            if (handler_) handler_(e);
        },
        Qt::QueuedConnection);
}

void HookServer::drop(Caller* caller, bool tellGone) {
    caller->notifier->setEnabled(false);
    caller->notifier->deleteLater();
    ::close(caller->fd);
    if (caller->sending) --sending_;
    held_ -= caller->buffer.size();
    const QString request = caller->request;
    const bool delivered = caller->delivered;
    if (!request.isEmpty()) waiting_.erase(request);
    callers_.erase(caller->at);
    if (sending_ == 0) sweep_.stop();
    if (tellGone && delivered && gone_) gone_(request);
}

void HookServer::shed() {
    while (held_ > kMostHeld) {
        Caller* most = nullptr;
        for (const auto& c : callers_)
            if (c->sending && (!most || c->buffer.size() > most->buffer.size())) most = c.get();
        if (!most) return;
        drop(most);
    }
}

void HookServer::sweep() {
    const qint64 now = nowMs();
    std::vector<Caller*> late;
    for (const auto& c : callers_)
        if (c->sending && now - c->since > kFrameDeadline.count()) late.push_back(c.get());
    for (Caller* c : late)
        drop(c);
}

void HookServer::sendLine(int fd, const QByteArray& line) {
    // A few bytes into an empty socket buffer; a peer that does not read loses them.
    (void)::send(fd, line.constData(), size_t(line.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
}

void HookServer::answer(const QString& request, const QString& behavior) {
    const auto it = waiting_.find(request);
    if (it == waiting_.end()) return;
    Caller* caller = it->second;
    const QJsonObject line{{QStringLiteral("behavior"), behavior}};
    sendLine(caller->fd, QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
    drop(caller, false);
}
