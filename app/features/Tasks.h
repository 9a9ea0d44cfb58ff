#pragma once
// To-dos for the applications reached through URL schemes (Things, Todoist).

#include <QString>
#include <QUrl>

#include <optional>

#include "desktop/TaskList.h"
#include "model/Targets.h"
#include "text/Instant.h"

class Opener;

namespace Tasks {

// "yyyy-MM-dd HH:mm" with a time, else "yyyy-MM-dd": en_US_POSIX in ICU's default zone,
// whatever the user's locale and calendar.
QString dueText(Instant due, bool hasTime);
QUrl thingsURL(const QString& title, std::optional<Instant> due, bool hasTime);
QUrl todoistURL(const QString& title, std::optional<Instant> due, bool hasTime);
// Opens the target's add link: "Sent to <name>." once an application started, else
// "<name> is not installed.".
TodoOutcome add(Opener& opener, const QString& title, std::optional<Instant> due, bool hasTime,
                TaskTarget target);

} // namespace Tasks
