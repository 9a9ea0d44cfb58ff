#pragma once
// What the model and the live state share: an observable field, and the one update per
// event-loop turn that tells the windows to redraw.

#include <QMetaObject>
#include <QObject>

#include <utility>

// An observable field held in memory: its setter stores it through the class's assign.
#define BRISEL_FIELD(Type, name, Name)                                                                       \
  public:                                                                                                    \
    const Type& name() const {                                                                               \
        return name##_;                                                                                      \
    }                                                                                                        \
    void set##Name(Type value) {                                                                             \
        assign(Field::name, name##_, std::move(value));                                                      \
    }                                                                                                        \
                                                                                                             \
  private:                                                                                                   \
    Type name##_{};

// Runs `run` once on the next event-loop turn, however often it is asked during this one;
// nothing runs once `owner` is gone.
template <class Run> void oncePerTurn(QObject* owner, bool& pending, Run run) {
    if (pending) return;
    pending = true;
    QMetaObject::invokeMethod(
        owner,
        [&pending, run = std::move(run)] {
            pending = false;
            run();
        },
        Qt::QueuedConnection);
}
