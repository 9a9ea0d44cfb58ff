#pragma once
// A task list that records its to-dos and answers on a later turn of the event loop, as the
// real service does; `answer` is its line.

#include "base/Wake.h"
#include "desktop/TaskList.h"

#include <vector>

class FakeTaskList : public TaskList {
  public:
    struct Todo {
        QString title;
        std::optional<Instant> due;
        bool hasTime = false;
    };
    QCoro::Task<TodoOutcome> add(QString title, std::optional<Instant> due, bool hasTime) override {
        added.push_back({title, due, hasTime});
        ++pending;
        Wake wake;
        wake.after(std::chrono::milliseconds(held ? 60'000 : 1));
        if (held) release = &wake;
        co_await wake.next();
        release = nullptr;
        --pending;
        co_return answer;
    }
    TodoOutcome answer{true, QStringLiteral("Added to Personal: \u201cCall Ana\u201d.")};
    // Holds the answer until the test lets it go with finish().
    bool held = false;
    void finish() {
        if (release) release->after(std::chrono::milliseconds(0));
    }
    int pending = 0;
    std::vector<Todo> added;

  private:
    Wake* release = nullptr;
};
