// The first run in the running tray application: a new user's first start shows the
// first-run window, marked done at once, and a screen reader walks it to the end.
#include <QScopeGuard>
#include <QtCore/qtestsupport_core.h>

#include <gtest/gtest.h>

#include "BriselAtspi.h"
#include "DesktopSupport.h"
#include "services/SettingsStore.h"

// Last: it brings Xlib's macros.
#include "BriselProcess.h"

namespace {

const QString kTitle = QStringLiteral("Welcome to Brisel");

bool waitFor(const std::function<bool()>& done, int ms = 15000) {
    return QTest::qWaitFor(done, ms);
}

} // namespace

TEST(OnboardingRoad, ANewUserIsLedThroughTheStepsOnce) {
    if (!haveDisplay()) GTEST_SKIP() << "no X display";
    // The permission step reads the session's switch: off for this test, as it was after.
    const std::optional<bool> wasOn = accessibilityBusEnabled();
    if (!wasOn) GTEST_SKIP() << "no accessibility bus in this session (at-spi2-core)";
    setAccessibilityBusEnabled(false);
    const auto restore = qScopeGuard([&] { setAccessibilityBusEnabled(*wasOn); });
    BriselProcess brisel;
    // Applications tell nothing with the switch off, so the start says so.
    brisel.startedLine = "Brisel: started, Accessibility off";
    ASSERT_TRUE(brisel.start(BRISEL_EXE, [](SettingsStore& store) {
        store.remove(QStringLiteral("onboarded"));
    })) << brisel.logText();
    const qint64 pid = brisel.pid();
    ASSERT_TRUE(waitFor([&] { return showsWindow(pid, kTitle); })) << topLevels(pid);
    // Shown once counts: a later start does not show it again, finished or not.
    EXPECT_EQ(SettingsStore(brisel.config.path()).boolean(QStringLiteral("onboarded")), true);
    EXPECT_TRUE(showsNode(pid, QStringLiteral("Welcome, the step shown")));

    ASSERT_TRUE(pressOverAtspi(pid, "Next"));
    ASSERT_TRUE(waitFor([&] { return showsNode(pid, QStringLiteral("Permission, the step shown")); }));
    ASSERT_TRUE(waitFor([&] { return showsNode(pid, QStringLiteral("Not turned on yet")); }));
    // Turned on from the step, the bus's next answer moves the flow on by itself.
    ASSERT_TRUE(pressOverAtspi(pid, "Turn on accessibility"));
    ASSERT_TRUE(waitFor([&] { return showsNode(pid, QStringLiteral("Claude, the step shown")); }, 5000));
    EXPECT_EQ(accessibilityBusEnabled(), true);
    // Neither a sign-in nor a key here: the step can be skipped.
    ASSERT_TRUE(waitFor([&] { return pressOverAtspi(pid, "Skip"); }));
    ASSERT_TRUE(waitFor([&] { return showsNode(pid, QStringLiteral("Try it, the step shown")); }));
    EXPECT_TRUE(showsNode(pid, QStringLiteral("Bar preview")));

    ASSERT_TRUE(pressOverAtspi(pid, "Start using Brisel"));
    EXPECT_TRUE(waitFor([&] { return !showsWindow(pid, kTitle); })) << topLevels(pid);
}
