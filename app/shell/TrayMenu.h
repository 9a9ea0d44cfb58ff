#pragma once
// The tray icon's menu as data: a pure function of the model's values gives the items top to
// bottom, so the menu is tested as a table; `fill` turns them into QActions, changing an
// open menu in place.

#include <QLocale>
#include <QString>
#include <QTime>

#include <functional>
#include <optional>
#include <vector>

#include "model/ClaudeSession.h"
#include "model/Services.h"
#include "text/Instant.h"

class QMenu;

namespace TrayMenu {

// How many sessions the menu lists; the rest are in the bar and the settings.
inline constexpr size_t kMaxSessions = 6;

struct Input {
    bool trusted = true;
    bool busOff = false; // the desktop's accessibility bus answered that it is off
    bool automatic = true;
    std::optional<Instant> pausedUntil;
    Instant now;
    std::vector<ClaudeSession> sessions; // most recently updated first
    HookSetup::Status hookStatus = HookSetup::Status::notInstalled;
    QLocale locale; // for the pause end's time
};

enum class Command {
    none,
    grantAccess,
    turnOnAccessibility,
    toggleAutomatic,
    resume,
    pause,
    session,
    updateHooks,
    settings,
    quit
};

struct Item {
    // A notice is a line of information that does nothing when chosen.
    enum class Kind { action, toggle, divider, section, notice };
    Kind kind = Kind::action;
    QString title; // plain text as the user reads it
    Command command = Command::none;
    bool checked = false;          // toggles
    QString sessionID;             // session buttons
    std::optional<int32_t> appPID; // session buttons: the host application
    QString icon;                  // session buttons: a freedesktop icon name
    QString shortcut;              // a portable key sequence text, or empty
    bool operator==(const Item&) const = default;
};

std::vector<Item> items(const Input& input);

// The time of day in hours and minutes, in the locale's short form.
QString clockTime(const QLocale& locale, QTime time);

// "&" starts a mnemonic in a menu title; doubled it is shown as itself.
QString escaped(const QString& title);

// Makes the menu's actions show `list`, reusing the actions it has, so that an open menu
// stays open and keeps its place; choosing one calls `chosen` with its item. Every
// action's accessible name is its plain title. While the menu is open, its items' shortcuts
// work too.
void fill(QMenu& menu, const std::vector<Item>& list, const std::function<void(const Item&)>& chosen);

} // namespace TrayMenu
