#pragma once
// Takes connections from a non-blocking listening socket a few at a time, and keeps a
// process that has run out of descriptors from being woken by the same caller again and
// again: a spare descriptor, given up for a moment, takes one caller only to hang up.

#include <functional>
#include <optional>

#include <sys/socket.h>

namespace Accepting {

enum class Outcome {
    drained,   // no caller waits now, or `most` were taken: listen on
    exhausted, // no descriptor even for the spare: pause the listener a moment
};

// `spare` holds an open descriptor of ours (or -1) and is kept so; each caller taken is
// handed to `take`, non-blocking and close-on-exec.
Outcome some(int listenFd, int& spare, int most, const std::function<void(int fd)>& take);
// The spare descriptor: /dev/null, opened again when it could not be before.
void refill(int& spare);

// The process at the other end of a Unix socket (user and process number), as the kernel
// saw it when that end connected or listened; none when the kernel does not say.
std::optional<ucred> peer(int fd);

} // namespace Accepting
