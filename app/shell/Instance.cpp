#include "shell/Instance.h"

#include "base/Accepting.h"
#include "base/PrivateFolder.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <optional>
#include <utility>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

const QByteArray kRequest = QByteArrayLiteral("settings\n");
const QByteArray kAnswer = QByteArrayLiteral("taken\n");
// The longest name of a socket of ours in the runtime folder.
const QString kSocketName = QStringLiteral("/instance.socket");
constexpr int kBacklog = 64;

QString errnoText(int number = errno) {
    return QString::fromLocal8Bit(std::strerror(number));
}

// The user of the other end, as the kernel saw it when that end connected or listened.
std::optional<uid_t> peerUser(int fd) {
    const std::optional<ucred> who = Accepting::peer(fd);
    if (!who) return std::nullopt;
    return who->uid;
}

class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

int remainingMs(const QDeadlineTimer& deadline) {
    return int(std::max<qint64>(deadline.remainingTime(), 0));
}

// A full backlog makes connect wait, as long as the send timeout lets it.
void setSendTimeout(int fd, const QDeadlineTimer& deadline) {
    const qint64 ms = std::max<qint64>(deadline.remainingTime(), 1);
    const timeval wait{time_t(ms / 1000), suseconds_t(ms % 1000 * 1000)};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
}

enum class Asked { taken, nobody, foreign, failed };
struct AskResult {
    Asked how;
    QString why; // failed: the line for the user; foreign: the holder's user
};

QString noAnswer() {
    return QStringLiteral(
               "the running Brisel did not answer within %1 s, so its settings window may not open.")
        .arg(Instance::kAnswerWait.count() / 1000);
}

AskResult askOnce(const QByteArray& name, const QDeadlineTimer& deadline) {
    const Instance::Address address = Instance::addressOf(name);
    Descriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (fd.get() < 0) return {Asked::failed, QStringLiteral("cannot make a socket: ") + errnoText()};
    for (;;) {
        setSendTimeout(fd.get(), deadline);
        if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address.un), address.length) == 0) break;
        if (errno == EINTR) continue;
        if (errno == ECONNREFUSED) return {Asked::nobody, {}};
        if (errno != EAGAIN)
            return {Asked::failed, QStringLiteral("cannot reach the running Brisel: ") + errnoText()};
        if (deadline.hasExpired()) return {Asked::failed, noAnswer()};
    }
    const std::optional<uid_t> holder = peerUser(fd.get());
    if (holder != ::geteuid())
        return {Asked::foreign, holder ? QString::number(*holder) : QStringLiteral("unknown")};
    if (::send(fd.get(), kRequest.constData(), size_t(kRequest.size()), MSG_NOSIGNAL) != kRequest.size())
        return {Asked::failed, QStringLiteral("cannot write to the running Brisel: ") + errnoText()};
    QByteArray answer;
    while (!answer.endsWith('\n') && answer.size() < kAnswer.size()) {
        pollfd ready{fd.get(), POLLIN, 0};
        const int polled = ::poll(&ready, 1, remainingMs(deadline));
        if (polled < 0 && errno == EINTR) continue;
        if (polled <= 0) return {Asked::failed, noAnswer()};
        char buffer[16];
        const ssize_t got = ::recv(fd.get(), buffer, size_t(kAnswer.size() - answer.size()), MSG_DONTWAIT);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got <= 0) break;
        answer.append(buffer, got);
    }
    if (answer == kAnswer) return {Asked::taken, {}};
    return {Asked::failed, QStringLiteral("the running Brisel hung up without taking the request to open its "
                                          "settings window.")};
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

QByteArray Instance::nameFor(const QString& folder) {
    // Hashed: a folder's path may be longer than a socket's name.
    const QByteArray path =
        QCryptographicHash::hash(folder.toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
    return QByteArrayLiteral("brisel-") + QByteArray::number(::geteuid()) + '-' + path;
}

Instance::Address Instance::addressOf(const QByteArray& name) {
    Address a;
    a.un.sun_family = AF_UNIX;
    // A leading NUL: the abstract namespace. The names are short (nameFor).
    const size_t length = std::min(size_t(name.size()), sizeof a.un.sun_path - 1);
    std::memcpy(a.un.sun_path + 1, name.constData(), length);
    a.length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + length);
    return a;
}

Instance::Instance(int listenFd, QByteArray name, QString note)
    : listenFd_(listenFd), name_(std::move(name)), note_(std::move(note)) {}

Instance::~Instance() {
    delete notifier_;
    ::close(listenFd_);
    for (Caller& c : silent_) {
        delete c.notifier;
        ::close(c.fd);
    }
    // Never answered: their launches say so.
    for (const int fd : taken_)
        ::close(fd);
    if (spareFd_ >= 0) ::close(spareFd_);
}

Result<std::unique_ptr<Instance>, QString> Instance::listenOn(int fd, QByteArray name, QString note) {
    if (::listen(fd, kBacklog) != 0) {
        const QString why = QStringLiteral("cannot listen for later launches: ") + errnoText();
        ::close(fd);
        return why;
    }
    std::unique_ptr<Instance> self(new Instance(fd, std::move(name), std::move(note)));
    Accepting::refill(self->spareFd_);
    self->notifier_ = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, self.get());
    connect(self->notifier_, &QSocketNotifier::activated, self.get(), &Instance::accept);
    self->late_ = new QTimer(self.get());
    self->late_->setSingleShot(true);
    connect(self->late_, &QTimer::timeout, self.get(), &Instance::dropLate);
    return self;
}

Result<std::unique_ptr<Instance>, QString> Instance::claim(const QString& folder) {
    const QByteArray name = nameFor(folder);
    const Address address = addressOf(name);
    const QDeadlineTimer deadline(kAnswerWait);
    for (;;) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) return QStringLiteral("cannot make a socket: ") + errnoText();
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&address.un), address.length) == 0)
            return listenOn(fd, name, {});
        const int bindErrno = errno;
        ::close(fd);
        if (bindErrno != EADDRINUSE)
            return QStringLiteral("cannot take the instance's socket: ") + errnoText(bindErrno);
        const AskResult asked = askOnce(name, deadline);
        switch (asked.how) {
        case Asked::taken:
            return std::unique_ptr<Instance>();
        case Asked::failed:
            return asked.why;
        case Asked::foreign: {
            // Another user took the name first. Rather than let them keep Brisel from
            // starting, this run listens on a name the kernel picks, which no launch finds.
            const int own = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            sockaddr_un picked{};
            picked.sun_family = AF_UNIX;
            if (own < 0 ||
                ::bind(own, reinterpret_cast<const sockaddr*>(&picked), sizeof(sa_family_t)) != 0) {
                const QString why = QStringLiteral("cannot make a socket: ") + errnoText();
                if (own >= 0) ::close(own);
                return why;
            }
            return listenOn(own, {},
                            QStringLiteral("the instance's socket @%1 is held by another user (uid %2), so "
                                           "a later launch starts a Brisel of its own")
                                .arg(QString::fromLatin1(name), asked.why));
        }
        case Asked::nobody:
            // Bound but not listening yet, or just gone: take it, or ask again.
            if (deadline.hasExpired()) return noAnswer();
            QThread::msleep(10);
            break;
        }
    }
}

Outcome Instance::ask(const QByteArray& name) {
    const AskResult asked = askOnce(name, QDeadlineTimer(kAnswerWait));
    switch (asked.how) {
    case Asked::taken:
        return Done{};
    case Asked::nobody:
        return QStringLiteral("no Brisel listens on @") + QString::fromLatin1(name);
    case Asked::foreign:
        return QStringLiteral("@") + QString::fromLatin1(name) + QStringLiteral(" is another user's");
    case Asked::failed:
        break;
    }
    return asked.why;
}

void Instance::accept() {
    // A few callers per wake-up: a burst of them waits in the backlog while the event loop
    // turns.
    const auto take = [this](int fd) {
        if (peerUser(fd) == ::geteuid())
            hear(fd);
        else
            ::close(fd);
    };
    if (Accepting::some(listenFd_, spareFd_, kMostPerWake, take) == Accepting::Outcome::drained) return;
    // Not a descriptor left: listen again a moment later, when some may be free.
    notifier_->setEnabled(false);
    QTimer::singleShot(100, this, [this] {
        Accepting::refill(spareFd_);
        notifier_->setEnabled(true);
    });
}

Instance::Heard Instance::readInto(int fd, QByteArray& heard) {
    char buffer[16];
    // Only what the request still lacks: anything after it is never read.
    const ssize_t got = ::recv(fd, buffer, size_t(kRequest.size() - heard.size()), 0);
    if (got > 0) heard.append(buffer, got);
    if (!kRequest.startsWith(heard)) return Heard::wrong;
    if (heard == kRequest) return Heard::whole;
    // A part of it, or nothing yet; an end or an error before the whole is wrong too.
    if (got > 0) return Heard::more;
    return got < 0 && (errno == EAGAIN || errno == EINTR) ? Heard::more : Heard::wrong;
}

void Instance::take(int fd) {
    taken_.push_back(fd);
    if (taken_.size() == 1) QTimer::singleShot(0, this, &Instance::answer);
}

void Instance::hear(int fd) {
    QByteArray heard;
    switch (readInto(fd, heard)) {
    case Heard::whole:
        take(fd);
        return;
    case Heard::wrong:
        ::close(fd);
        return;
    case Heard::more:
        break;
    }
    // Not all of it yet: held until its deadline. Past the few held at once the one silent
    // longest goes, not this one: a launch is often taken between its connect and its write.
    if (silent_.size() >= kMostSilent) forget(silent_.begin(), true);
    auto* notifier = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this, fd] { readSilent(fd); });
    silent_.push_back({fd, heard, std::chrono::steady_clock::now() + kSilentWait, notifier});
    if (!late_->isActive()) late_->start(kSilentWait);
}

void Instance::readSilent(int fd) {
    const auto caller =
        std::find_if(silent_.begin(), silent_.end(), [fd](const Caller& c) { return c.fd == fd; });
    if (caller == silent_.end()) return;
    const Heard heard = readInto(fd, caller->heard);
    if (heard == Heard::more) return;
    forget(caller, heard == Heard::wrong);
    if (heard == Heard::whole) take(fd);
}

void Instance::forget(std::deque<Caller>::iterator caller, bool close) {
    // Maybe inside its notifier's own signal: deleted later.
    caller->notifier->setEnabled(false);
    caller->notifier->deleteLater();
    if (close) ::close(caller->fd);
    silent_.erase(caller);
}

void Instance::dropLate() {
    const auto now = std::chrono::steady_clock::now();
    while (!silent_.empty() && silent_.front().deadline <= now)
        forget(silent_.begin(), true);
    if (!silent_.empty())
        late_->start(std::chrono::ceil<std::chrono::milliseconds>(silent_.front().deadline - now));
}

void Instance::answer() {
    // Outside the socket's wake-up: the settings window may take a while to make. One
    // opening answers every launch that asked meanwhile.
    const std::vector<int> batch = std::exchange(taken_, {});
    if (batch.empty()) return;
    Q_EMIT settingsAsked();
    for (const int fd : batch) {
        (void)::send(fd, kAnswer.constData(), size_t(kAnswer.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
        ::close(fd);
    }
}
