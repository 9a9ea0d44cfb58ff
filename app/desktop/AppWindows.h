#pragma once
// Which processes are regular desktop applications: those that own a normal top-level
// window on the display.

#include <set>
#include <sys/types.h>

namespace AppWindows {

// Process numbers of the windows in the window manager's client list whose type is
// normal. Empty when there is no display. Opens and closes its own connection.
std::set<pid_t> regularApplicationPids();

} // namespace AppWindows
