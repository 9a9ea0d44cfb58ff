/*
 * Connects a hook to the application through a Unix socket in the user's runtime folder and
 * exchanges JSON objects with it, one per line. folder() finds the directory, and open() connects
 * and checks the process at the other end before it hands out a channel. send() and receive() work
 * on a non-blocking descriptor and wait in poll() with the caller's deadline. Bytes read past the
 * end of a line stay in buffer_ for the next receive().
 */
#include "claude/HookChannel.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "base/Accepting.h"
#include "claude/HookProtocol.h"

namespace {

// Never negative, which poll() would take as waiting for ever: a deadline in the past gives 0.
// Longer waits are cut to a minute, so 90 s left gives 60000.
int msUntil(HookChannel::Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - HookChannel::Clock::now()).count();
    return left <= 0 ? 0 : int(std::min<long long>(left, 60000));
}

// Whether the process runs one of the command-line modes, which never serve hooks: a
// process that listened and then ran this program in such a mode is not the tray.
bool runsACommandLineMode(pid_t pid) {
    std::ifstream cmdline("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    // A command line that cannot be read, as when the process has just gone, counts as such a
    // mode, so runsThisProgram() answers no.
    if (!cmdline) return true;
    std::string arg;
    std::getline(cmdline, arg, '\0'); // the program's name
    while (std::getline(cmdline, arg, '\0'))
        if (arg == "--hook" || arg == "--ask" || arg == "--snapshot") return true;
    return false;
}

} // namespace

std::optional<std::string> HookChannel::folder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || runtime[0] != '/') return std::nullopt;
    const std::string path = std::string(runtime) + "/" + std::string(HookProtocol::kFolder);
    // lstat() looks at a symbolic link itself, so a link fails the folder test wherever it leads.
    // Mode 0700 passes; 0750 leaves 050 under the mask and fails.
    struct stat st {};
    // As the application claims it: a real folder, ours, closed to everyone else.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
        (st.st_mode & 077) != 0)
        return std::nullopt;
    return path;
}

bool HookChannel::runsThisProgram(pid_t pid) {
    if (pid <= 0 || pid == ::getpid()) return false;
    const std::string proc = "/proc/" + std::to_string(pid);
    // Device and inode together identify the file, whatever path it was started by.
    struct stat theirs {};
    struct stat ours {};
    bool same = ::stat((proc + "/exe").c_str(), &theirs) == 0 && ::stat("/proc/self/exe", &ours) == 0 &&
                theirs.st_dev == ours.st_dev && theirs.st_ino == ours.st_ino;
    if (!same) {
        // Two runs of one AppImage can be mounted separately, so their executables differ although
        // the image is the same. The APPIMAGE entry in the other process's environment is compared
        // instead, and must match exactly.
        const char* image = std::getenv("APPIMAGE");
        if (!image || !*image) return false;
        std::ifstream environ(proc + "/environ", std::ios::binary);
        const std::string wanted = std::string("APPIMAGE=") + image;
        for (std::string entry; !same && std::getline(environ, entry, '\0');)
            same = entry == wanted;
    }
    return same && !runsACommandLineMode(pid);
}

std::unique_ptr<HookChannel> HookChannel::open(const std::string& folder, Clock::time_point deadline) {
    const std::string path = folder + "/" + std::string(HookProtocol::kSocket);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The >= keeps a byte for the closing NUL, which the zeroed address supplies: with Linux's 108
    // bytes the longest path is 107.
    if (path.size() >= sizeof(address.sun_path)) return nullptr;
    std::memcpy(address.sun_path, path.data(), path.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return nullptr;
    // The channel owns the descriptor from here on, so each return below closes it.
    std::unique_ptr<HookChannel> channel(new HookChannel(fd));
    for (;;) {
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) break;
        if (errno == EINTR) continue;
        // The listener's queue is full: a flood, or a busy application. Room comes soon.
        if (errno != EAGAIN || Clock::now() >= deadline) return nullptr;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const std::optional<ucred> peer = Accepting::peer(fd);
    if (!peer || peer->uid != ::getuid() || !runsThisProgram(peer->pid)) return nullptr;
    return channel;
}

HookChannel::~HookChannel() {
    ::close(fd_);
}

bool HookChannel::send(const std::string& name, const nlohmann::json& info, Clock::time_point deadline) {
    const nlohmann::json frame = {{"name", name}, {"info", info}};
    // Compact JSON has no raw line feed: the frame is one line.
    const std::string line = frame.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    if (line.size() > HookProtocol::kMostFrameBytes) return false;
    size_t sent = 0;
    while (sent < line.size()) {
        // MSG_NOSIGNAL turns a closed peer into an error here instead of a SIGPIPE that would end
        // the process. A partial send goes on from `sent`.
        const ssize_t n = ::send(fd_, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) return false;
        pollfd ready{fd_, POLLOUT, 0};
        if (::poll(&ready, 1, msUntil(deadline)) <= 0) return false;
    }
    return true;
}

std::optional<nlohmann::json> HookChannel::receive(Clock::time_point deadline) {
    for (;;) {
        // Buffered lines come before the socket, so one that has already arrived is returned even
        // after the deadline.
        if (const auto end = buffer_.find('\n'); end != std::string::npos) {
            const std::string line = buffer_.substr(0, end);
            buffer_.erase(0, end + 1);
            nlohmann::json parsed = nlohmann::json::parse(line, nullptr, false);
            // A line that is not an object is skipped, as one the hook does not know.
            if (!parsed.is_discarded() && parsed.is_object()) return parsed;
            continue;
        }
        // received_ adds up over all calls, not per line, which bounds what a channel takes in. It
        // is tested before each read, so the total can pass the limit by at most one chunk.
        if (received_ > HookProtocol::kMostReplyBytes) return std::nullopt;
        char chunk[1024];
        const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n > 0) {
            buffer_.append(chunk, size_t(n));
            received_ += size_t(n);
            continue;
        }
        if (n == 0) return std::nullopt; // the application has gone, or has closed it
        if (errno == EINTR) continue;
        if (errno != EAGAIN) return std::nullopt;
        pollfd ready{fd_, POLLIN, 0};
        const int polled = ::poll(&ready, 1, msUntil(deadline));
        if (polled < 0 && errno == EINTR) continue;
        if (polled <= 0) return std::nullopt;
    }
}
