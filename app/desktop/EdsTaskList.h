#pragma once
// The default task list of Evolution Data Server: the one the user chose in Evolution or
// GNOME's to-do application, else the built-in "Personal" list every setup has (the rule
// of the registry's e_source_registry_ref_default_task_list). Spoken to over the session
// bus with asynchronous, bounded calls; the server starts by D-Bus activation when it is
// installed.

#include <QString>

#include <set>

#include "base/Result.h"
#include "desktop/TaskList.h"

class Clock;

class EdsTaskList final : public TaskList {
  public:
    explicit EdsTaskList(Clock& clock) : clock_(clock) {}
    QCoro::Task<TodoOutcome> add(QString title, std::optional<Instant> due, bool hasTime) override;

    // The list every Evolution Data Server setup has.
    static inline const QString listId = QStringLiteral("system-task-list");
    // The UID of the list chosen as the default (GSettings), empty when nothing says.
    static QString chosenListId();
    // The list to-dos go to: the chosen one when it is one of `lists`, else the built-in one.
    static QString defaultList(const QString& chosen, const std::set<QString>& lists);
    // Where the calendar factory gives the list's object: (object path, bus name); else
    // NoTaskList::missing when no server answers, or the server's reason in one line. Tests
    // read back what was added through it.
    static QCoro::Task<Result<std::pair<QString, QString>, QString>> openList(QString uid = listId);

  private:
    Clock& clock_;
};
