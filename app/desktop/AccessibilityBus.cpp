#include "desktop/AccessibilityBus.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>

#include <qcoro/qcorodbuspendingcall.h>

namespace {

const QString kPath = QStringLiteral("/org/a11y/bus");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kStatus = QStringLiteral("org.a11y.Status");
const QString kEnabled = QStringLiteral("IsEnabled");

} // namespace

DBusAccessibilityBus::DBusAccessibilityBus(QDBusConnection bus, QString service,
                                           std::chrono::milliseconds limit)
    : bus_(std::move(bus)), service_(std::move(service)), limit_(limit) {}

QCoro::Task<AccessibilityBus::State> DBusAccessibilityBus::state() {
    if (!bus_.isConnected()) co_return State::unknown;
    QDBusMessage call = QDBusMessage::createMethodCall(service_, kPath, kProperties, QStringLiteral("Get"));
    call << kStatus << kEnabled;
    const QDBusMessage reply = co_await bus_.asyncCall(call, int(limit_.count()));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) co_return State::unknown;
    const QVariant value = qvariant_cast<QDBusVariant>(reply.arguments().first()).variant();
    if (value.metaType().id() != QMetaType::Bool) co_return State::unknown;
    co_return value.toBool() ? State::on : State::off;
}

QCoro::Task<Outcome> DBusAccessibilityBus::turnOn() {
    if (!bus_.isConnected()) co_return QStringLiteral("There is no session bus to ask.");
    QDBusMessage call = QDBusMessage::createMethodCall(service_, kPath, kProperties, QStringLiteral("Set"));
    call << kStatus << kEnabled << QVariant::fromValue(QDBusVariant(true));
    const QDBusMessage reply = co_await bus_.asyncCall(call, int(limit_.count()));
    if (reply.type() == QDBusMessage::ReplyMessage) co_return Done{};
    if (reply.errorName() == QDBusError::errorString(QDBusError::NoReply))
        co_return QStringLiteral("The accessibility bus did not answer.");
    if (reply.errorName() == QDBusError::errorString(QDBusError::ServiceUnknown))
        co_return QStringLiteral("This desktop has no accessibility bus (at-spi2-core is not installed).");
    co_return QStringLiteral("Could not turn accessibility on: %1")
        .arg(reply.errorMessage().simplified().left(200));
}

AccessibilityStatus AccessibilityStatus::of(AccessibilityBus::State state, bool displayReady, bool wayland) {
    AccessibilityStatus s;
    s.note = QStringLiteral("Applications started before accessibility was turned on must be restarted "
                            "before Brisel can read them.");
    if (wayland) s.note += QStringLiteral(" In a Wayland session only X11 applications can be read.");
    if (!displayReady) {
        s.subtitle = QStringLiteral("Off. This display lacks the XTest, XInput 2 or XFixes extension.");
        return s;
    }
    switch (state) {
    case AccessibilityBus::State::on:
        s.on = true;
        s.subtitle = QStringLiteral("On. Brisel can read your selection and paste edits.");
        break;
    case AccessibilityBus::State::off:
        s.subtitle = QStringLiteral("Off. Needed to read the text you select and paste edits back.");
        s.offerTurnOn = true;
        break;
    case AccessibilityBus::State::unknown:
        s.subtitle = QStringLiteral("Unknown. The desktop's accessibility bus did not answer.");
        s.offerTurnOn = true;
        break;
    }
    return s;
}

bool AccessibilityStatus::inWaylandSession() {
    const QString type = qEnvironmentVariable("XDG_SESSION_TYPE");
    if (!type.isEmpty()) return type == QStringLiteral("wayland");
    return !qEnvironmentVariable("WAYLAND_DISPLAY").isEmpty();
}
