#pragma once
// The desktop's default task list, where a to-do goes when the target is the system's own.

#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

#include "text/Instant.h"

// The line the user sees, and whether the to-do is now in the list.
struct TodoOutcome {
    bool added = false;
    QString line;
};

class TaskList {
  public:
    virtual ~TaskList() = default;
    // Adds the to-do (a due date and, with a time, an alarm at it). Never waits on the
    // main thread.
    virtual QCoro::Task<TodoOutcome> add(QString title, std::optional<Instant> due, bool hasTime) = 0;
};

// A desktop without a task-list service.
class NoTaskList final : public TaskList {
  public:
    static inline const QString missing = QStringLiteral("No task list found on this computer.");
    QCoro::Task<TodoOutcome> add(QString, std::optional<Instant>, bool) override {
        co_return TodoOutcome{false, missing};
    }
};
