#pragma once
// Helpers shared by the desktop tests.

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

// Whether desktop tests can run here: a display and a QApplication on it.
inline bool haveDisplay() {
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr &&
           QGuiApplication::platformName() == QLatin1String("xcb");
}

// The p-th quantile (0 to 1) of a figure test's values, nearest rank; 0 for none.
inline double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    if (values.empty()) return 0;
    const size_t i = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return values[i];
}

// A made-up permission request as a hostile peer posts it to the application: session
// `n` followed by `text`, request `n`, every other text `text`.
inline QDBusMessage madeUpRequest(int n, const QString& text) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("app.brisel.Brisel"), QStringLiteral("/app/brisel/Brisel"),
        QStringLiteral("app.brisel.Brisel"), QStringLiteral("PostNotification"));
    QVariantMap info;
    info.insert(QStringLiteral("event"), QStringLiteral("PermissionRequest"));
    info.insert(QStringLiteral("session"), QString::number(n) + text);
    info.insert(QStringLiteral("request"), QString::number(n));
    for (const char* key : {"cwd", "project", "title", "message", "rule"})
        info.insert(QString::fromLatin1(key), text);
    call << QStringLiteral("app.brisel.claude-hook") << info;
    return call;
}

// Whether the bus connection `owner` answers the bus's own ping, asked from a connection
// of its own.
inline bool answersPing(const QString& owner) {
    QDBusConnection other =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("pinger"));
    const QDBusMessage reply = other.call(
        QDBusMessage::createMethodCall(owner, QStringLiteral("/"),
                                       QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping")),
        QDBus::Block, 5000);
    QDBusConnection::disconnectFromBus(QStringLiteral("pinger"));
    return reply.type() == QDBusMessage::ReplyMessage;
}

// How long a test runs the event loop to show that something does not happen.
constexpr int quietMs = 150;

// The session's accessibility bus switch (org.a11y.Status.IsEnabled); none without the bus.
inline std::optional<bool> accessibilityBusEnabled() {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled");
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
    return qvariant_cast<QDBusVariant>(reply.arguments().first()).variant().toBool();
}

inline void setAccessibilityBusEnabled(bool on) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
    call << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled")
         << QVariant::fromValue(QDBusVariant(on));
    QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
}

// A fixture of Brisel with the session's accessibility switch off, and as it was afterwards.
// `Base` starts Brisel in its SetUp.
template <class Base> class AccessibilityOff : public Base {
  protected:
    void SetUp() override {
        wasOn_ = accessibilityBusEnabled();
        if (!wasOn_) GTEST_SKIP() << "no accessibility bus in this session (at-spi2-core)";
        setAccessibilityBusEnabled(false);
        // Brisel only asks: the switch stays off until someone presses a control.
        this->brisel.startedLine = "Brisel: started, Accessibility off";
        Base::SetUp();
    }
    void TearDown() override {
        Base::TearDown();
        if (wasOn_) setAccessibilityBusEnabled(*wasOn_);
    }

  private:
    std::optional<bool> wasOn_;
};
