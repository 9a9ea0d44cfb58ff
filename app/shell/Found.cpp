/*
 * Probes the desktop and turns the findings into one log line. The coroutine log() asks the
 * session bus its questions one after another through owned() and ask(), then reads the local
 * facts, and passes the filled struct to line(), which only formats. A question that fails counts
 * as a service not there, so the line is still written.
 */
#include "shell/Found.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QFileInfo>
#include <QPointer>
#include <QSystemTrayIcon>

#include <qcoro/qcorodbuspendingcall.h>

#include "base/Log.h"
#include "desktop/Accessibility.h"
#include "desktop/EnchantSpellChecker.h"

namespace {

// For each call, not for the whole probe: the four calls run in sequence, so a bus that never
// replies delays the line by about 8 s.
constexpr int kTimeoutMs = 2000;

// Both parameters are taken by value, since the coroutine's frame outlives the caller's
// temporaries. An error or a timeout comes back as a message of another type, so callers check the
// type.
QCoro::Task<QDBusMessage> ask(QDBusConnection bus, QDBusMessage message) {
    QDBusPendingCall pending = bus.asyncCall(message, kTimeoutMs);
    co_return co_await pending;
}

// Whether the name has an owner now: an activatable service that is not running counts as none.
QCoro::Task<bool> owned(QDBusConnection bus, QString name) {
    QDBusMessage m = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
    m << name;
    const QDBusMessage reply = co_await ask(bus, m);
    co_return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
        reply.arguments().first().toBool();
}

} // namespace

QString Found::line(const Desktop& f) {
    QString spelling = f.spelling;
    // The summary can carry the log prefix itself; its 8 characters go, so the prefix stands only
    // once in the line.
    if (spelling.startsWith(QStringLiteral("Brisel: "))) spelling = spelling.mid(8);
    // One arg() call fills all the places in a single pass, so a "%1" inside a server's name stays
    // as it is.
    return QStringLiteral("Brisel: found tray %1; keyring %2; accessibility %3; notifications %4; %5; "
                          "systemd user manager %6")
        .arg(f.tray, f.keyring ? QStringLiteral("(Secret Service) running") : QStringLiteral("not running"),
             f.accessibility ? QStringLiteral("on") : QStringLiteral("off"),
             f.notifications.isEmpty() ? QStringLiteral("none") : QStringLiteral("from ") + f.notifications,
             spelling, f.userManager ? QStringLiteral("running") : QStringLiteral("not running"));
}

QCoro::Task<> Found::log(QObject& life, Log& log, Accessibility& accessibility,
                         EnchantSpellChecker& spelling) {
    const QPointer<QObject> alive(&life);
    Desktop f;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bool watcher = false;
    if (bus.isConnected()) {
        watcher = co_await owned(bus, QStringLiteral("org.kde.StatusNotifierWatcher"));
        // Checked after each wait, before anything else is touched: once `life` is gone, the
        // references may be dangling too.
        if (!alive) co_return;
        f.keyring = co_await owned(bus, QStringLiteral("org.freedesktop.secrets"));
        if (!alive) co_return;
        const bool notifier = co_await owned(bus, QStringLiteral("org.freedesktop.Notifications"));
        if (!alive) co_return;
        if (notifier) {
            // Asked only when the name has an owner, as a call to an activatable service would
            // start it.
            const QDBusMessage info = co_await ask(
                bus, QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"),
                                                    QStringLiteral("/org/freedesktop/Notifications"),
                                                    QStringLiteral("org.freedesktop.Notifications"),
                                                    QStringLiteral("GetServerInformation")));
            if (!alive) co_return;
            const QVariantList values = info.arguments();
            f.notifications = info.type() == QDBusMessage::ReplyMessage && !values.isEmpty()
                                  ? values.first().toString().left(80)
                                  : QStringLiteral("a server that does not give its name");
        }
    }
    // Qt shows its tray icon as a StatusNotifierItem where a watcher runs, else over XEmbed.
    f.tray = watcher                                    ? QStringLiteral("StatusNotifierItem")
             : QSystemTrayIcon::isSystemTrayAvailable() ? QStringLiteral("XEmbed")
                                                        : QStringLiteral("none");
    f.accessibility = accessibility.trusted();
    f.spelling = spelling.summary();
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // Without the empty check, an unset variable would test /systemd/private at the root.
    f.userManager = !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/systemd/private"));
    log.line(line(f));
}
