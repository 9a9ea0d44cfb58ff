#pragma once
// Parent links of processes, read from /proc.

#include <optional>
#include <sys/types.h>

namespace ProcessTree {

// The parent of `pid`, or none when the process is gone or unreadable.
std::optional<pid_t> parent(pid_t pid);
// Whether a process with this number exists.
bool alive(pid_t pid);
// The process's number in its own (innermost) pid namespace, as a sandboxed program knows
// itself; the number itself outside any sandbox; none when it is gone or unreadable.
std::optional<pid_t> innermostPid(pid_t pid);

} // namespace ProcessTree
