/*
 * Accepts waiting callers in a loop bounded by `most`, and reads a peer's credentials from the
 * kernel.
 */
#include "base/Accepting.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Accepting {

std::optional<ucred> peer(int fd) {
    ucred who{};
    socklen_t size = sizeof who;
    // An answer of another size would leave `who` partly filled, so it counts as none.
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &who, &size) != 0 || size != sizeof who)
        return std::nullopt;
    return who;
}

void refill(int& spare) {
    if (spare < 0) spare = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

Outcome some(int listenFd, int& spare, int most, const std::function<void(int)>& take) {
    int taken = 0;
    while (taken < most) {
        const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd >= 0) {
            // From here the descriptor belongs to `take`; this loop does not close it.
            take(fd);
            ++taken;
        } else if (errno == EINTR) {
            continue;
        } else if (errno != EMFILE && errno != ENFILE) {
            // This includes EAGAIN, the normal sign that the queue is empty.
            return Outcome::drained;
        } else if (spare < 0) {
            return Outcome::exhausted;
        } else {
            ::close(spare);
            spare = -1;
            const int shed = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            refill(spare);
            if (shed < 0) return Outcome::exhausted;
            ::close(shed);
            // A caller turned away counts towards `most` as well.
            ++taken;
        }
    }
    return Outcome::drained;
}

} // namespace Accepting
