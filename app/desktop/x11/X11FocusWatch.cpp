/*
 * Keeps two cached answers, the front window and the lock state, so that reading them needs no
 * trip to the X server or the bus. An active-window notice runs readFront(), which describes the
 * window over query_ and calls the handlers if the result differs from front_. The lock state
 * comes over D-Bus: the screen saver is asked first, and logind only if that call fails. Once the
 * screen saver has answered or signalled, screenSaverAnswers_ makes later logind signals count for
 * nothing.
 */
#include "desktop/x11/X11FocusWatch.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

#include <unistd.h>

#include "desktop/Workspace.h"

namespace {

const QString kScreenSaver = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kScreenSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString kLogin = QStringLiteral("org.freedesktop.login1");
const QString kLoginSession = QStringLiteral("/org/freedesktop/login1/session/auto");

} // namespace

X11FocusWatch::X11FocusWatch(std::function<bool()> password)
    : password_(std::move(password)), query_(X11Ewmh::Connection::open()) {
    if (query_) {
        // readFront() dereferences query_ unchecked, so it is reached only from in here, where
        // query_ is set.
        events_ = X11Ewmh::ActiveWindowWatch::open([this] { readFront(); });
        // Picks up the window that is already active; no handler is registered yet, so none runs.
        if (events_) readFront();
    }
    watchLock();
}

X11FocusWatch::~X11FocusWatch() = default;

void X11FocusWatch::onFrontChange(std::function<void()> changed) {
    handlers_.push_back(std::move(changed));
}

// Without an active window, now stays default-built and is compared with front_ like any other.
void X11FocusWatch::readFront() {
    FocusWindow now;
    if (auto window = X11Ewmh::activeWindow(*query_)) {
        const X11Ewmh::WindowInfo info = X11Ewmh::describe(*query_, *window);
        // Looked up at the first active window and kept for later notices.
        if (!classes_) classes_ = Workspace::startupWmClasses(Workspace::xdgDataDirs());
        now = {*window, Workspace::desktopId(info.gtkApplicationId, info.wmClass, *classes_), info.pid,
               info.pid == qint64(getpid()), info.local};
    }
    if (now == front_) return;
    front_ = std::move(now);
    // front_ is already set, so a handler that calls front() gets the new window.
    for (const auto& handler : handlers_)
        handler();
}

void X11FocusWatch::watchLock() {
    QDBusConnection session = QDBusConnection::sessionBus();
    // Subscribed before asking, so that a change while the question is under way is not missed.
    session.connect(kScreenSaver, kScreenSaverPath, kScreenSaver, QStringLiteral("ActiveChanged"), this,
                    SLOT(screenSaverChanged(bool)));
    auto* asked = new QDBusPendingCallWatcher(
        session.asyncCall(QDBusMessage::createMethodCall(kScreenSaver, kScreenSaverPath, kScreenSaver,
                                                         QStringLiteral("GetActive"))),
        this);
    connect(asked, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        QDBusPendingReply<bool> reply = *w;
        if (!reply.isError()) {
            screenSaverAnswers_ = true;
            locked_ = reply.value();
            return;
        }
        // No screen saver service: logind knows whether the session is locked.
        QDBusConnection system = QDBusConnection::systemBus();
        system.connect(kLogin, kLoginSession, QStringLiteral("org.freedesktop.DBus.Properties"),
                       QStringLiteral("PropertiesChanged"), this,
                       SLOT(loginPropertiesChanged(QString, QVariantMap, QStringList)));
        QDBusMessage get = QDBusMessage::createMethodCall(
            kLogin, kLoginSession, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << QStringLiteral("org.freedesktop.login1.Session") << QStringLiteral("LockedHint");
        auto* hint = new QDBusPendingCallWatcher(system.asyncCall(get), this);
        connect(hint, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* h) {
            h->deleteLater();
            QDBusPendingReply<QDBusVariant> value = *h;
            // On an error locked_ keeps its value, which starts as false.
            if (!value.isError()) locked_ = value.value().variant().toBool();
        });
    });
}

void X11FocusWatch::screenSaverChanged(bool active) {
    screenSaverAnswers_ = true;
    locked_ = active;
}

void X11FocusWatch::loginPropertiesChanged(const QString& interface, const QVariantMap& changed,
                                           const QStringList&) {
    // PropertiesChanged names the interface it reports on, and one object can have several.
    if (screenSaverAnswers_ || interface != QStringLiteral("org.freedesktop.login1.Session")) return;
    if (auto it = changed.find(QStringLiteral("LockedHint")); it != changed.end()) locked_ = it->toBool();
}
