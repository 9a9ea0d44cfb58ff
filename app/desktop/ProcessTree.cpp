/*
 * Asks the kernel afresh on every call, through /proc or a signal probe, so an answer can be
 * outdated once it returns.
 */
#include "desktop/ProcessTree.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace ProcessTree {

std::optional<pid_t> parent(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!in || !std::getline(in, stat)) return std::nullopt;
    // The command name sits in parentheses and may itself hold spaces and ')'.
    const auto close = stat.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    // Parsing starts after the last ')': "12 (a) b) S 7" gives state S and parent 7.
    std::istringstream rest(stat.substr(close + 1));
    char state = 0;
    long ppid = -1;
    if (!(rest >> state >> ppid)) return std::nullopt;
    return static_cast<pid_t>(ppid);
}

bool alive(pid_t pid) {
    // Signal 0 only probes; EPERM means the process exists but may not be signalled. Zero and
    // negative numbers would address groups of processes.
    return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}

std::optional<pid_t> innermostPid(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (in && std::getline(in, line)) {
        if (!line.starts_with("NSpid:")) continue;
        std::istringstream numbers(line.substr(6));
        long n = -1, last = -1;
        // The innermost namespace comes last on the line: "4100 3" gives 3.
        while (numbers >> n)
            last = n;
        if (last <= 0) return std::nullopt;
        return static_cast<pid_t>(last);
    }
    return std::nullopt;
}

} // namespace ProcessTree
