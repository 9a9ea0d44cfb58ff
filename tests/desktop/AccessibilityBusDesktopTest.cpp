// The accessibility bus of a real desktop session: its state reads, and "Turn on" turns it on.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>

#include <qcoro/qcorotask.h>

#include "DesktopSupport.h"
#include "desktop/AccessibilityBus.h"

namespace {

template <typename T> T finished(QCoro::Task<T> task) {
    std::optional<T> out;
    // The closure is a temporary that lives until this whole statement ends, and waitFor returns
    // only once the coroutine is done, so the captured references stay valid throughout.
    QCoro::waitFor([&]() -> QCoro::Task<> { out.emplace(co_await std::move(task)); }());
    return std::move(*out);
}

} // namespace

TEST(AccessibilityBusDesktop, TurnOnTurnsTheSessionsBusOn) {
    auto* names = QDBusConnection::sessionBus().interface();
    if (!names || !names->isServiceRegistered(QStringLiteral("org.a11y.Bus")))
        GTEST_SKIP() << "no accessibility bus in this session (at-spi2-core)";
    DBusAccessibilityBus bus;
    const auto before = finished(bus.state());
    // Stops before the setting is touched, since an unknown state could not be put back at the
    // end.
    ASSERT_NE(before, AccessibilityBus::State::unknown);
    // Forced off first, so turnOn has something to change even in a session that began with the
    // bus on.
    setAccessibilityBusEnabled(false);
    EXPECT_EQ(finished(bus.state()), AccessibilityBus::State::off);
    EXPECT_TRUE(finished(bus.turnOn()));
    EXPECT_EQ(finished(bus.state()), AccessibilityBus::State::on);
    // The checks since the switch-off are EXPECT, not ASSERT, so a failed one still reaches this
    // restore.
    setAccessibilityBusEnabled(before == AccessibilityBus::State::on);
}
