// The accessibility bus of a real desktop session: its state reads, and "Turn on" turns it on.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>

#include <qcoro/qcorotask.h>

#include "desktop/AccessibilityBus.h"

namespace {

template <typename T> T finished(QCoro::Task<T> task) {
    std::optional<T> out;
    QCoro::waitFor([&]() -> QCoro::Task<> { out.emplace(co_await std::move(task)); }());
    return std::move(*out);
}

void setEnabled(bool on) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
    call << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled")
         << QVariant::fromValue(QDBusVariant(on));
    QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
}

} // namespace

TEST(AccessibilityBusDesktop, TurnOnTurnsTheSessionsBusOn) {
    auto* names = QDBusConnection::sessionBus().interface();
    if (!names || !names->isServiceRegistered(QStringLiteral("org.a11y.Bus")))
        GTEST_SKIP() << "no accessibility bus in this session (at-spi2-core)";
    DBusAccessibilityBus bus;
    const auto before = finished(bus.state());
    ASSERT_NE(before, AccessibilityBus::State::unknown);
    setEnabled(false);
    EXPECT_EQ(finished(bus.state()), AccessibilityBus::State::off);
    EXPECT_EQ(finished(bus.turnOn()), std::nullopt);
    EXPECT_EQ(finished(bus.state()), AccessibilityBus::State::on);
    setEnabled(before == AccessibilityBus::State::on);
}
