#pragma once
// The default task list of Evolution Data Server ("Personal" on every setup), which
// Evolution and GNOME's to-do applications show. Spoken to over the session bus with
// asynchronous, bounded calls; the server starts by D-Bus activation when it is installed.

#include "desktop/TaskList.h"

class Clock;

class EdsTaskList final : public TaskList {
  public:
    explicit EdsTaskList(Clock& clock) : clock_(clock) {}
    QCoro::Task<TodoOutcome> add(QString title, std::optional<Instant> due, bool hasTime) override;

    // The list every Evolution Data Server setup has.
    static inline const QString listId = QStringLiteral("system-task-list");
    // Where the calendar factory gives the list's object: (object path, bus name); none when
    // no server answers. For tests that read back what was added.
    static QCoro::Task<std::optional<std::pair<QString, QString>>> openList(QString* why = nullptr);

  private:
    Clock& clock_;
};
