#pragma once
// Telling a terminal emulator's window by what its program is, not only by its name: a
// terminal's copy chord may reach the program running in it as an interrupt, so a copy is
// never sent to one, and its paste and undo differ.

#include "desktop/KeyMap.h"
#include "desktop/Workspace.h"

#include <QString>

namespace Terminals {

// Whether the process holds the master side of a pseudo-terminal (/dev/ptmx), as every
// terminal emulator does for the shell it runs. False when its descriptors cannot be read.
// `proc` is the proc file system's mount point.
bool holdsPtyMaster(qint64 pid, const QString& proc = QStringLiteral("/proc"));
// A known terminal's desktop-file id (the fast path), or a process that holds a terminal.
// A window whose process is not known here counts as one: it may be any program's, a
// terminal's on another host included (ssh -X), and its copy chord may interrupt a job.
// Reading, pasting and undo all ask this.
bool isTerminal(const FrontApp& app);
// What the window of that application is for the editing chords: a terminal not known to
// paste the clipboard pastes the PRIMARY selection, and so does a window not known here.
KeyMap::Front front(const FrontApp& app);

} // namespace Terminals
