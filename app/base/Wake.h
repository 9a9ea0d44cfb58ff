#pragma once
// Lets a coroutine wait for whichever of several signals (or a time limit) comes first:
// connect them with on(), then co_await wake.next(). A signal that fires while nobody waits
// makes the next wait return at once, and several signals before the coroutine runs again
// resume it only once. The resumption is queued on the Wake itself, so it disappears with it.
// (QCoro's signal awaiter queues one resumption per emission, which crashes when a signal
// fires twice before the coroutine runs.)

#include <QDeadlineTimer>
#include <QObject>
#include <QProcess>
#include <QTimer>

#include <chrono>
#include <coroutine>
#include <utility>

#include <qcoro/qcorotask.h>

class Wake : public QObject {
  public:
    template <typename Sender, typename Signal> void on(const Sender* sender, Signal signal) {
        connect(sender, signal, this, [this] { fire(); });
    }
    // Also wakes once after the delay, never before it: Qt's default timer for a delay of
    // seconds may fire up to 5 % early, and a waiter that checks its deadline would then
    // wait on with no wake left to come.
    void after(std::chrono::milliseconds delay) {
        QTimer::singleShot(delay, Qt::PreciseTimer, this, [this] { fire(); });
    }

    struct Awaiter {
        Wake* wake;
        bool await_ready() const noexcept { return std::exchange(wake->missed_, false); }
        void await_suspend(std::coroutine_handle<> h) noexcept { wake->waiting_ = h; }
        void await_resume() const noexcept {}
    };
    Awaiter next() { return Awaiter{this}; }

  private:
    void fire() {
        if (!waiting_) {
            missed_ = true;
            return;
        }
        if (posted_) return;
        posted_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                posted_ = false;
                // The coroutine may destroy this object while it runs.
                if (auto h = std::exchange(waiting_, nullptr)) h.resume();
            },
            Qt::QueuedConnection);
    }

    std::coroutine_handle<> waiting_;
    bool missed_ = false;
    bool posted_ = false;
};

// Waits until the process has ended (or failed to start) or the time is up; true when it
// is no longer running.
inline QCoro::Task<bool> endedWithin(QProcess* p, std::chrono::milliseconds timeout) {
    Wake wake;
    wake.on(p, &QProcess::finished);
    wake.on(p, &QProcess::errorOccurred);
    wake.after(timeout);
    const QDeadlineTimer deadline(timeout);
    while (p->state() != QProcess::NotRunning && !deadline.hasExpired())
        co_await wake.next();
    co_return p->state() == QProcess::NotRunning;
}

// Waits while the process is starting; true when it runs (or already ran to its end).
inline QCoro::Task<bool> startedWithin(QProcess* p, std::chrono::milliseconds timeout) {
    Wake wake;
    wake.on(p, &QProcess::started);
    wake.on(p, &QProcess::errorOccurred);
    wake.after(timeout);
    const QDeadlineTimer deadline(timeout);
    while (p->state() == QProcess::Starting && !deadline.hasExpired())
        co_await wake.next();
    co_return p->state() == QProcess::Running || p->error() != QProcess::FailedToStart;
}
