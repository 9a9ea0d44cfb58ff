/*
 * Decides whether the front application is a terminal and which KeyMap::Front it gets. One that is
 * not local counts as a terminal at once; a local one is judged by its id and, failing that, by
 * whether its process has the master side of a pseudo-terminal open.
 */
#include "desktop/Terminals.h"

#include "desktop/KeyMap.h"

#include <QByteArray>
#include <QFile>

#include <dirent.h>
#include <unistd.h>

#include <climits>

namespace Terminals {

namespace {

// A browser holds thousands of descriptors; a terminal's master is among its first few.
constexpr int kMostDescriptors = 4096;

bool isPtyMaster(const char* target) {
    const QByteArray t(target);
    return t == "/dev/ptmx" || t == "/dev/pts/ptmx";
}

} // namespace

bool holdsPtyMaster(qint64 pid, const QString& proc) {
    if (pid <= 0) return false;
    const QByteArray folder = QFile::encodeName(proc) + "/" + QByteArray::number(pid) + "/fd";
    DIR* dir = opendir(folder.constData());
    if (!dir) return false;
    bool found = false;
    int seen = 0;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        if (++seen > kMostDescriptors) break;
        const QByteArray link = folder + "/" + entry->d_name;
        char target[PATH_MAX];
        const ssize_t n = readlink(link.constData(), target, sizeof target - 1);
        // A descriptor closed since it was listed fails here and is skipped.
        if (n <= 0) continue;
        // readlink adds no terminator; the size passed to it leaves one byte for this.
        target[n] = '\0';
        if (isPtyMaster(target)) {
            found = true;
            break;
        }
    }
    closedir(dir);
    return found;
}

bool isTerminal(const FrontApp& app) {
    // The /proc search stands last, so it runs only for a local app whose id is not a known
    // terminal.
    return !app.local || KeyMap::isTerminal(app.id.toStdString()) || holdsPtyMaster(app.pid);
}

KeyMap::Front front(const FrontApp& app) {
    if (!app.local) return KeyMap::Front::selectionTerminal;
    const std::string id = app.id.toStdString();
    // Asked before isTerminal, so an id that satisfies both gets terminal, not selectionTerminal.
    if (KeyMap::pastesClipboard(id)) return KeyMap::Front::terminal;
    if (KeyMap::isTerminal(id) || holdsPtyMaster(app.pid)) return KeyMap::Front::selectionTerminal;
    return KeyMap::Front::application;
}

} // namespace Terminals
