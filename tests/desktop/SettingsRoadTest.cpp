// The settings window in the running tray application: a second launch opens it, its
// shortcut recorder takes a real key press and the new hot key opens the bar, and controls
// of the General, Appearance, Permissions and About pages pressed as a screen reader would
// take effect.
#include "DesktopTestWindow.h"
#include "SelTestWindow.h"

#include <QProcess>
#include <QtCore/qtestsupport_core.h>

#include <gtest/gtest.h>

#include "BriselAtspi.h"
#include "DesktopSupport.h"
#include "desktop/Shortcut.h"
#include "services/SettingsStore.h"

// Last: they bring Xlib's macros.
#include "BriselProcess.h"
#include <X11/keysym.h>

namespace {

// The first node of the application with this name and an action, pressed through it.
bool pressNamed(qint64 pid, const QString& name) {
    AtspiAccessible* app = accessibleApp(pid);
    bool pressed = false;
    AtspiAccessible* node = findAccessible(app, [&](AtspiAccessible* n) {
        if (accessibleName(n) != name) return false;
        AtspiAction* action = atspi_accessible_get_action_iface(n);
        if (!action) return false;
        const bool has = atspi_action_get_n_actions(action, nullptr) > 0;
        g_object_unref(action);
        return has;
    });
    if (node) {
        if (AtspiAction* action = atspi_accessible_get_action_iface(node)) {
            pressed = atspi_action_do_action(action, 0, nullptr);
            g_object_unref(action);
        }
        g_object_unref(node);
    }
    if (app) g_object_unref(app);
    return pressed;
}

// Whether a node of the application has this description.
bool describes(qint64 pid, const QString& description) {
    AtspiAccessible* app = accessibleApp(pid);
    AtspiAccessible* node = findAccessible(app, [&](AtspiAccessible* n) {
        gchar* own = atspi_accessible_get_description(n, nullptr);
        const bool same = QString::fromUtf8(own ? own : "") == description;
        g_free(own);
        return same;
    });
    if (node) g_object_unref(node);
    if (app) g_object_unref(app);
    return node != nullptr;
}

Shortcut storedShortcut(const QString& folder) {
    const SettingsStore store(folder);
    const auto data = store.data(QStringLiteral("shortcut"));
    return data ? Shortcut::fromJSON(data->toStdString()).value_or(Shortcut{}) : Shortcut{};
}

class SettingsRoad : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!haveDisplay()) GTEST_SKIP() << "no X display";
        ASSERT_TRUE(app.start()) << "the test window did not come up focused";
        // The bar opens only from the hot key here.
        ASSERT_TRUE(brisel.start(BRISEL_EXE, [](SettingsStore& store) {
            store.setBool(QStringLiteral("automatic"), false);
        })) << brisel.logText();
    }

    // Starts Brisel again, which asks the running one for its settings window.
    void openSettings() {
        QProcess second;
        second.setProcessEnvironment(brisel.process.processEnvironment());
        second.start(BRISEL_EXE, {});
        ASSERT_TRUE(second.waitForFinished(30000));
        EXPECT_EQ(second.exitCode(), 0);
        ASSERT_TRUE(brisel.waitForLog("another launch asked for the settings window")) << brisel.logText();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return showsWindow(brisel.pid(), QStringLiteral("Brisel Settings")); }, 15000))
            << "no settings window on the accessibility bus: " << topLevels(brisel.pid());
    }

    SelTestWindow app;
    BriselProcess brisel;
};

} // namespace

TEST_F(SettingsRoad, TheRecorderTakesARealKeyPressAndTheNewHotKeyOpensTheBar) {
    openSettings();
    TestUser user;
    ASSERT_TRUE(user.ok());
    ASSERT_TRUE(pressNamed(brisel.pid(), QStringLiteral("Show the bar now")));
    // The press lands a moment later (a screen reader's click is animated).
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return describes(brisel.pid(), QStringLiteral("Press keys…")); }, 10000));
    // Alone, a modifier is no shortcut: the recording goes on.
    user.tap(XK_Control_L);
    user.tap(XK_k, {XK_Control_L, XK_Alt_L});
    const Shortcut want{40, 6144, "⌃⌥K"};
    ASSERT_TRUE(QTest::qWaitFor([&] { return storedShortcut(brisel.config.path()) == want; }, 10000))
        << "stored: " << storedShortcut(brisel.config.path()).display << "\n"
        << brisel.logText();

    // Escape closes the window; the new keys open the bar for a selection elsewhere.
    user.tap(XK_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !showsWindow(brisel.pid(), QStringLiteral("Brisel Settings")); },
                                10000));
    SelUser::click(app.line.center());
    const QPoint start = app.textStart;
    SelUser::drag(start - QPoint(2, 0), start + QPoint(app.firstWordWidth, 0));
    EXPECT_FALSE(QTest::qWaitFor([&] { return !brisel.panels().empty(); }, quietMs));
    user.tap(XK_m, {XK_Control_L, XK_Alt_L, XK_Super_L});
    EXPECT_FALSE(QTest::qWaitFor([&] { return !brisel.panels().empty(); }, 1000)) << "the old keys are free";
    user.tap(XK_k, {XK_Control_L, XK_Alt_L});
    EXPECT_EQ(brisel.waitForBar().size(), 1u) << brisel.logText();
}

TEST_F(SettingsRoad, AGeneralSwitchChangesTheStoredSetting) {
    openSettings();
    ASSERT_TRUE(pressNamed(brisel.pid(), QStringLiteral("Learn my favourites")));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return SettingsStore(brisel.config.path()).boolean(QStringLiteral("learnFavourites")) == false;
        },
        10000));
    ASSERT_TRUE(pressNamed(brisel.pid(), QStringLiteral("Stats")));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return SettingsStore(brisel.config.path()).text(QStringLiteral("settingsPage")) ==
                   QStringLiteral("stats");
        },
        10000));
}

namespace {

// The session's accessibility switch off while Brisel starts (switched while it runs, Qt's
// bridge would go quiet), and as it was afterwards.
class SettingsRoadBusOff : public SettingsRoad {
  protected:
    void SetUp() override {
        wasOn_ = accessibilityBusEnabled();
        if (!wasOn_) GTEST_SKIP() << "no accessibility bus in this session (at-spi2-core)";
        setAccessibilityBusEnabled(false);
        SettingsRoad::SetUp();
    }
    void TearDown() override {
        if (wasOn_) setAccessibilityBusEnabled(*wasOn_);
    }
    std::optional<bool> wasOn_;
};

} // namespace

TEST_F(SettingsRoadBusOff, TheAppearancePermissionsAndAboutPagesWorkFromAScreenReader) {
    openSettings();
    const qint64 pid = brisel.pid();
    const auto stored = [&](const char* key) { return SettingsStore(brisel.config.path()).text(QString::fromLatin1(key)); };

    ASSERT_TRUE(pressNamed(pid, QStringLiteral("Appearance")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return stored("settingsPage") == QStringLiteral("appearance"); }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return showsNode(pid, QStringLiteral("Bar preview")); }, 10000));
    ASSERT_TRUE(pressNamed(pid, QStringLiteral("Light")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return stored("barTheme") == QStringLiteral("light"); }, 10000));

    // The page's switch turns the session's accessibility bus on.
    ASSERT_TRUE(pressNamed(pid, QStringLiteral("Permissions")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return showsNode(pid, QStringLiteral("Accessibility is Off")); }, 10000));
    ASSERT_TRUE(pressNamed(pid, QStringLiteral("Turn on accessibility")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return accessibilityBusEnabled() == true; }, 10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return showsNode(pid, QStringLiteral("Accessibility is On")); }, 10000));

    ASSERT_TRUE(pressNamed(pid, QStringLiteral("About")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return showsNode(pid, QStringLiteral("Send feedback")); }, 10000));
    ASSERT_TRUE(pressNamed(pid, QStringLiteral("Send feedback")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return stored("settingsPage") == QStringLiteral("feedback"); }, 10000));
}
