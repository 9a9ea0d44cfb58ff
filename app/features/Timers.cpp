/*
 * Rings timers in one of two ways. Inside the process, start() puts a timer in a list and arm()
 * waits in steps, reading the clock after each, until the end has passed and ring() shows the
 * notification. Outside it, handOff() has the systemd user manager run a gdbus call later, which
 * needs nothing more from this process. The two share no state: a timer handed off is not in the
 * list.
 */
#include "features/Timers.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QUuid>

#include <algorithm>

#include "base/Wake.h"

#include "desktop/Notifier.h"
#include "model/Services.h"

Timers::Timers(Notifier& notifier, Clock& clock, Log& log, std::chrono::milliseconds step)
    : notifier_(notifier), clock_(clock), log_(log), step_(step) {}

Timers::~Timers() = default;

void Timers::start(Instant end, QString body) {
    // List iterators stay valid while other timers come and go, so the timeout's lambda can hold
    // this one until arm() erases it.
    auto it = timers_.insert(timers_.end(), Timer{end, std::move(body), std::make_unique<QTimer>()});
    it->timer->setSingleShot(true);
    // A precise timer: a coarse one may be late by 5 % of a minute.
    it->timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(it->timer.get(), &QTimer::timeout, this, [this, it] { arm(it); });
    // An end that has already passed rings within this call.
    arm(it);
}

void Timers::arm(std::list<Timer>::iterator it) {
    const auto left = it->end - clock_.now();
    if (left <= std::chrono::milliseconds(0)) {
        // Moved out first, because erasing the entry destroys its body.
        QString body = std::move(it->body);
        // The timer is inside its own timeout: it goes once that has returned.
        it->timer.release()->deleteLater();
        timers_.erase(it);
        ring(std::move(body));
        return;
    }
    // With 150 s left and a step of 60 s the waits are 60, 60 and 30 s. Reading the clock between
    // them means that a change of the clock is noticed within one step.
    it->timer->start(std::min(std::chrono::duration_cast<std::chrono::milliseconds>(left), step_));
}

void Timers::ring(QString body) {
    // The lambda captures nothing: its object is gone after this statement, while parameters live
    // in the coroutine's frame across the wait. The notifier is held by reference and must outlive
    // the call; this object need not, so self is checked before logging.
    [](QPointer<Timers> self, Notifier& notifier, QString text) -> QCoro::Task<> {
        const bool shown = co_await notifier.notify(title, text);
        if (!shown && self)
            self->log_.warning(QStringLiteral("Brisel: the timer's notification was refused: ") + text);
    }(QPointer<Timers>(this), notifier_, std::move(body));
}

namespace {

// A GVariant text literal of a string: gdbus parses every argument as one.
QString literal(const QString& text) {
    QString out = text;
    // Backslashes first, or the ones added before quotes would be doubled. The text it's becomes
    // 'it\'s'.
    out.replace('\\', QStringLiteral("\\\\")).replace('\'', QStringLiteral("\\'"));
    return QStringLiteral("'") + out + QStringLiteral("'");
}

// The notification server's markup: the body is plain text.
QString plain(QString text) {
    // The ampersand goes first, or the "&lt;" made from "<" would turn into "&amp;lt;".
    return text.replace('&', QStringLiteral("&amp;"))
        .replace('<', QStringLiteral("&lt;"))
        .replace('>', QStringLiteral("&gt;"));
}

} // namespace

QStringList Timers::handOffArguments(std::chrono::seconds after, const QString& body, const QString& unit,
                                     const QString& gdbus, const QString& busAddress) {
    QStringList args = {QStringLiteral("--user"), QStringLiteral("--quiet"), QStringLiteral("--collect"),
                        QStringLiteral("--unit=") + unit,
                        QStringLiteral("--on-active=%1s").arg(after.count()),
                        // The manager's default accuracy is a minute.
                        QStringLiteral("--timer-property=AccuracySec=1s")};
    // The bus this session's notifications go to, which the manager may not know.
    if (!busAddress.isEmpty()) args << QStringLiteral("--setenv=DBUS_SESSION_BUS_ADDRESS=") + busAddress;
    // After "--" comes the command to run later, and after the method its arguments, in the order
    // Notify takes them. The body is escaped for markup first and then quoted as a literal. The
    // final -1 leaves the display time to the notification server.
    args << QStringLiteral("--") << gdbus << QStringLiteral("call") << QStringLiteral("--session")
         << QStringLiteral("--dest=org.freedesktop.Notifications")
         << QStringLiteral("--object-path=/org/freedesktop/Notifications")
         << QStringLiteral("--method=org.freedesktop.Notifications.Notify")
         << literal(QStringLiteral("Brisel")) << QStringLiteral("uint32 0")
         << literal(QStringLiteral("brisel")) << literal(title) << literal(plain(body))
         << QStringLiteral("@as []")
         << QStringLiteral("{'sound-name': <'alarm-clock-elapsed'>, 'desktop-entry': <'brisel'>}")
         << QStringLiteral("int32 -1");
    return args;
}

std::optional<Timers::Command> Timers::handOffCommand(std::chrono::seconds after, const QString& body) {
    // The manager's own socket: present exactly while a user manager runs for this session.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty() || !QFileInfo::exists(runtime + QStringLiteral("/systemd/private")))
        return std::nullopt;
    const QString run = QStandardPaths::findExecutable(QStringLiteral("systemd-run"));
    const QString gdbus = QStandardPaths::findExecutable(QStringLiteral("gdbus"));
    if (run.isEmpty() || gdbus.isEmpty()) return std::nullopt;
    // A fresh name for each timer, so that several can be pending without their units colliding.
    const QString unit = QStringLiteral("brisel-timer-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    return Command{
        run, handOffArguments(after, body, unit, gdbus, qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"))};
}

// True means that systemd-run accepted the timer, not that a notification was shown.
QCoro::Task<bool> Timers::handOff(std::chrono::seconds after, QString body) {
    const auto command = handOffCommand(after, body);
    if (!command) co_return false;
    auto p = std::make_unique<QProcess>();
    p->setStandardOutputFile(QProcess::nullDevice());
    p->setStandardErrorFile(QProcess::nullDevice());
    p->start(command->program, command->arguments);
    if (!co_await startedWithin(p.get(), std::chrono::milliseconds(5000))) co_return false;
    // The limit is independent of the timer's length: systemd-run returns once the timer is set up
    // and does not wait for it to elapse.
    if (!co_await endedWithin(p.get(), std::chrono::milliseconds(10'000))) {
        p->kill();
        // Waits for the killed process to end, since destroying a QProcess that is still running
        // blocks the thread.
        co_await endedWithin(p.get(), std::chrono::milliseconds(3000));
        co_return false;
    }
    co_return p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0;
}
