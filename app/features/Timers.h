#pragma once
// The bar's timers: a desktop notification at each deadline, kept against the wall clock.
// Each is re-armed at most a minute at a time, so a suspend or a very long timer still
// ends on time. They end when the application quits.

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <list>
#include <memory>

#include "text/Instant.h"

class Clock;
class Log;
class Notifier;

class Timers : public QObject {
  public:
    Timers(Notifier& notifier, Clock& clock, Log& log,
           std::chrono::milliseconds step = std::chrono::minutes(1));
    ~Timers() override;

    // "Time's up" with `body` at `end`.
    void start(Instant end, QString body);
    size_t running() const { return timers_.size(); }

  private:
    struct Timer {
        Instant end;
        QString body;
        std::unique_ptr<QTimer> timer;
    };
    void arm(std::list<Timer>::iterator it);
    void ring(QString body);

    Notifier& notifier_;
    Clock& clock_;
    Log& log_;
    std::chrono::milliseconds step_;
    std::list<Timer> timers_;
};
