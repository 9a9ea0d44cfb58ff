#pragma once
// Peers of the hook socket that behave as the worst of them do, each on a thread of its own
// so that making the connections costs the test's main thread nothing.

#include <QByteArray>
#include <QString>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace HookFlood {

// A connection to the socket, non-blocking; -1 when it cannot be made. Waits for room in the
// listener's queue, as a hook does.
inline int connectTo(const QString& path) {
    const QByteArray p = path.toLocal8Bit();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, p.constData(), size_t(p.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    for (int tries = 0; tries < 2000; ++tries) {
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) return fd;
        if (errno != EAGAIN && errno != EINTR) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ::close(fd);
    return -1;
}

// Writes as much of `bytes` as the peer takes before `wait` passes or it hangs up.
inline void writeAll(int fd, const QByteArray& bytes, std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (qsizetype sent = 0; sent < bytes.size() && std::chrono::steady_clock::now() < deadline;) {
        const ssize_t n = ::send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n > 0) {
            sent += n;
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) return;
        pollfd ready{fd, POLLOUT, 0};
        ::poll(&ready, 1, 20);
    }
}

// What the peer gets back until the connection ends, `wait` passes or, with `oneLine`, a
// whole line has come.
inline QByteArray readToEnd(int fd, std::chrono::milliseconds wait, bool oneLine = false) {
    QByteArray got;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (std::chrono::steady_clock::now() < deadline) {
        char chunk[4096];
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n > 0) {
            got.append(chunk, qsizetype(n));
            if (oneLine && got.contains('\n')) break;
            continue;
        }
        if (n == 0 || (errno != EAGAIN && errno != EINTR)) break;
        pollfd ready{fd, POLLIN, 0};
        ::poll(&ready, 1, 20);
    }
    return got;
}

// A made-up permission request of session `n`, its texts `textSize` characters long.
inline QByteArray madeUpRequest(int n, int textSize) {
    const std::string text(size_t(textSize), 'x');
    std::string info = R"({"event":"PermissionRequest","session":")" + std::to_string(n) +
                       R"(","request":")" + std::to_string(n) + '"';
    for (const char* key : {"cwd", "project", "title", "message", "rule"})
        info += std::string(",\"") + key + "\":\"" + text + '"';
    return QByteArray::fromStdString(R"({"name":"app.brisel.claude-hook","info":)" + info + "}}\n");
}

// Until `stop`: holds up to `silent` connections that never send a byte (the oldest closed
// for each new one), and sends a frame past the bound on another connection each round.
// Counts the connections it made.
inline void silentAndOversized(const QString& path, int silent, std::atomic<bool>& stop,
                               std::atomic<int>& made) {
    const QByteArray oversized(int(1.5 * (1 << 20)), 'x');
    std::deque<int> held;
    while (!stop) {
        for (int i = 0; i < 8 && !stop; ++i) {
            const int fd = connectTo(path);
            if (fd < 0) continue;
            ++made;
            held.push_back(fd);
            if (int(held.size()) > silent) {
                ::close(held.front());
                held.pop_front();
            }
        }
        if (const int fd = connectTo(path); fd >= 0) {
            ++made;
            writeAll(fd, oversized, std::chrono::milliseconds(500));
            ::close(fd);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    for (int fd : held)
        ::close(fd);
}

} // namespace HookFlood
