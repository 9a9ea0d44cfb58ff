#pragma once
// Brings the application with this process number to the front: its first normal window in
// the window manager's client list is activated. Nothing happens when it has none.

#include <sys/types.h>

namespace ActivateApp {
bool activate(pid_t pid);
}
