#include "features/Timers.h"

#include <QPointer>

#include <algorithm>

#include "desktop/Notifier.h"
#include "model/Services.h"

Timers::Timers(Notifier& notifier, Clock& clock, Log& log, std::chrono::milliseconds step)
    : notifier_(notifier), clock_(clock), log_(log), step_(step) {}

Timers::~Timers() = default;

void Timers::start(Instant end, QString body) {
    auto it = timers_.insert(timers_.end(), Timer{end, std::move(body), std::make_unique<QTimer>()});
    it->timer->setSingleShot(true);
    // A precise timer: a coarse one may be late by 5 % of a minute.
    it->timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(it->timer.get(), &QTimer::timeout, this, [this, it] { arm(it); });
    arm(it);
}

void Timers::arm(std::list<Timer>::iterator it) {
    const auto left = it->end - clock_.now();
    if (left <= std::chrono::milliseconds(0)) {
        QString body = std::move(it->body);
        // The timer is inside its own timeout: it goes once that has returned.
        it->timer.release()->deleteLater();
        timers_.erase(it);
        ring(std::move(body));
        return;
    }
    it->timer->start(std::min(std::chrono::duration_cast<std::chrono::milliseconds>(left), step_));
}

void Timers::ring(QString body) {
    [](QPointer<Timers> self, Notifier& notifier, QString text) -> QCoro::Task<> {
        const QString title = QStringLiteral("Time's up");
        const bool shown = co_await notifier.notify(title, text);
        if (!shown && self) self->log_.line(QStringLiteral("Brisel: the timer's notification was refused: ") + text);
    }(QPointer<Timers>(this), notifier_, std::move(body));
}
