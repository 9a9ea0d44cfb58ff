#pragma once
// The bar's timers: a desktop notification at each deadline. Where a systemd user manager
// runs, the timer is handed to it (a transient timer whose service sends the notification
// with gdbus), so it rings whether or not the application still runs. Otherwise it is kept
// here against the wall clock, re-armed at most a minute at a time so that a suspend or a
// very long timer still ends on time, and it ends when the application quits.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <list>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "text/Instant.h"

class Clock;
class Log;
class Notifier;

class Timers : public QObject {
  public:
    Timers(Notifier& notifier, Clock& clock, Log& log,
           std::chrono::milliseconds step = std::chrono::minutes(1));
    ~Timers() override;

    // "Time's up" with `body` at `end`, kept in this process.
    void start(Instant end, QString body);
    size_t running() const { return timers_.size(); }

    static inline const QString title = QStringLiteral("Time's up");

    // The systemd-run command that hands the timer to the user manager, as a program and its
    // arguments (no shell); none when no user manager runs or systemd-run or gdbus is missing.
    struct Command {
        QString program;
        QStringList arguments;
        bool operator==(const Command&) const = default;
    };
    static std::optional<Command> handOffCommand(std::chrono::seconds after, const QString& body);
    // The arguments alone, for the given tools and session bus.
    static QStringList handOffArguments(std::chrono::seconds after, const QString& body, const QString& unit,
                                        const QString& gdbus, const QString& busAddress);
    // Runs the command; true once the user manager has taken the timer.
    static QCoro::Task<bool> handOff(std::chrono::seconds after, QString body);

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
