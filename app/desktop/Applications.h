#pragma once
// The running desktop application of a process: the one that owns windows with its process
// number, its display name, and bringing it to the front. The sessions of Claude Code name
// the terminal or editor that hosts them this way.

#include <QString>

#include <cstdint>
#include <optional>

struct RunningApp {
    int32_t pid = 0;
    // The Name of its desktop entry, else its window class.
    QString name;
    bool operator==(const RunningApp&) const = default;
};

class Applications {
  public:
    virtual ~Applications() = default;
    // None when no normal top-level window carries this process number.
    virtual std::optional<RunningApp> application(int32_t pid) = 0;
    // Asks the window manager to activate the application's first window; false when it
    // has none. Whether it came to the front shows in Workspace::frontApplication().
    virtual bool activate(int32_t pid) = 0;

    // The Name of the [Desktop Entry] group of the desktop file with this id under the
    // data folders (earlier folders win); empty when there is none.
    static QString desktopEntryName(const QString& desktopId, const QStringList& dataDirs);
};

// No windows to find applications by.
class NoApplications final : public Applications {
  public:
    std::optional<RunningApp> application(int32_t) override { return std::nullopt; }
    bool activate(int32_t) override { return false; }
};
