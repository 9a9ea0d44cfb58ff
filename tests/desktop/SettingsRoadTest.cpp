// The settings window in the running tray application: a second launch opens it, its
// shortcut recorder takes a real key press and the new hot key opens the bar, and controls
// of the General, Appearance, Permissions and About pages pressed as a screen reader would
// take effect; and every stateful control of the kit pressed with a real pointer, Space and a
// screen reader shows its new state on the screen.
#include "DesktopTestWindow.h"
#include "SelTestWindow.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QtCore/qtestsupport_core.h>

#include <gtest/gtest.h>

#include "BriselAtspi.h"
#include "DesktopSupport.h"
#include "desktop/Shortcut.h"
#include "services/SettingsStore.h"

// Last: they bring Xlib's macros.
#include "BriselProcess.h"
#include <X11/keysym.h>
#include <sys/mount.h>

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

// The first showing control (a node with an action) of the application whose name is
// `name` (or starts with it, for `prefix`), referenced, or null: a row shares its control's
// name. Any node with `anyNode`.
AtspiAccessible* showingNode(qint64 pid, const QString& name, bool prefix = false, bool anyNode = false) {
    AtspiAccessible* app = accessibleApp(pid);
    AtspiAccessible* node = findAccessible(app, [&](AtspiAccessible* n) {
        const QString own = accessibleName(n);
        if (prefix ? !own.startsWith(name) : own != name) return false;
        AtspiAction* action = atspi_accessible_get_action_iface(n);
        const bool acts = anyNode || (action && atspi_action_get_n_actions(action, nullptr) > 0);
        if (action) g_object_unref(action);
        AtspiStateSet* states = atspi_accessible_get_state_set(n);
        const bool showing = states && atspi_state_set_contains(states, ATSPI_STATE_SHOWING);
        if (states) g_object_unref(states);
        return acts && showing;
    });
    if (app) g_object_unref(app);
    return node;
}

// Where a showing node is on the screen, as a screen reader reads it.
std::optional<QRect> screenRect(qint64 pid, const QString& name, bool prefix = false, bool anyNode = false) {
    std::optional<QRect> out;
    AtspiAccessible* node = showingNode(pid, name, prefix, anyNode);
    if (!node) return out;
    if (AtspiComponent* c = atspi_accessible_get_component_iface(node)) {
        if (AtspiRect* r = atspi_component_get_extents(c, ATSPI_COORD_TYPE_SCREEN, nullptr)) {
            if (r->width > 0 && r->height > 0) out = QRect(r->x, r->y, r->width, r->height);
            g_free(r);
        }
        g_object_unref(c);
    }
    g_object_unref(node);
    return out;
}

// Moves the keyboard focus to a node, as a screen reader's focus command does.
bool focusNode(qint64 pid, const QString& name) {
    AtspiAccessible* node = showingNode(pid, name);
    if (!node) return false;
    bool done = false;
    if (AtspiComponent* c = atspi_accessible_get_component_iface(node)) {
        done = atspi_component_grab_focus(c, nullptr);
        g_object_unref(c);
    }
    g_object_unref(node);
    return done;
}

// The screen's pixels in a rectangle, as the user sees them.
QImage screenPixels(const QRect& r) {
    return QGuiApplication::primaryScreen()->grabWindow(0, r.x(), r.y(), r.width(), r.height()).toImage();
}

bool whiteAt(const QImage& image, QPoint at) {
    const QColor c = image.pixelColor(at);
    return c.red() > 235 && c.green() > 235 && c.blue() > 235;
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
        ASSERT_TRUE(brisel.start(briselUnderTest(), [this](SettingsStore& store) {
            store.setBool(QStringLiteral("automatic"), false);
            arrange(store);
        })) << brisel.logText();
    }
    // More settings of a test's own before Brisel starts.
    virtual void arrange(SettingsStore&) {}

    // Starts Brisel again, which asks the running one for its settings window.
    void openSettings() {
        QProcess second;
        second.setProcessEnvironment(brisel.process.processEnvironment());
        second.start(briselUnderTest(), {});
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

// The mouse road on, as a user has it.
class SettingsRoadAutomatic : public SettingsRoad {
  protected:
    void arrange(SettingsStore& store) override { store.setBool(QStringLiteral("automatic"), true); }
};

} // namespace

// The settings window is ours: no road reads it, none sends it a copy chord, none opens
// a bar over it, whatever the user selects in it.
TEST_F(SettingsRoadAutomatic, NoRoadReadsTheSettingsWindow) {
    openSettings();
    std::optional<QRect> frame;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (frame = activeWindowOf(brisel.pid())).has_value(); }, 10000))
        << "the settings window is not in front";
    TestUser user;
    ASSERT_TRUE(user.ok());
    const size_t logBefore = brisel.logText().size();
    const QPoint middle = frame->center();
    SelUser::click(middle, 2);
    QTest::qWait(800);
    SelUser::drag(middle - QPoint(120, 0), middle + QPoint(120, 0));
    QTest::qWait(800);
    user.tap(XK_a, {XK_Control_L});
    QTest::qWait(800);
    user.tap(XK_m, {XK_Control_L, XK_Alt_L, XK_Super_L});
    QTest::qWait(1500);
    const std::string log = brisel.logText().substr(logBefore);
    EXPECT_EQ(log.find("copying gave nothing"), std::string::npos) << log;
    EXPECT_EQ(log.find("reported no selection"), std::string::npos) << log;
    EXPECT_TRUE(brisel.panels().empty()) << log;
    EXPECT_TRUE(showsWindow(brisel.pid(), QStringLiteral("Brisel Settings")));
}

namespace {

using SettingsRoadBusOff = AccessibilityOff<SettingsRoad>;

} // namespace

TEST_F(SettingsRoadBusOff, TheAppearancePermissionsAndAboutPagesWorkFromAScreenReader) {
    openSettings();
    const qint64 pid = brisel.pid();
    const auto stored = [&](const char* key) {
        return SettingsStore(brisel.config.path()).text(QString::fromLatin1(key));
    };

    ASSERT_TRUE(pressNamed(pid, QStringLiteral("Appearance")));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return stored("settingsPage") == QStringLiteral("appearance"); }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return showsNode(pid, QStringLiteral("Bar preview")); }, 10000));
    ASSERT_TRUE(pressNamed(pid, QStringLiteral("Light")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return stored("barTheme") == QStringLiteral("light"); }, 10000));

    // The page's switch turns the session's accessibility bus on.
    ASSERT_TRUE(pressNamed(pid, QStringLiteral("Permissions")));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return showsNode(pid, QStringLiteral("Accessibility is Off")); }, 10000));
    // Off since the start: nothing but a press switches it.
    EXPECT_EQ(accessibilityBusEnabled(), false);
    ASSERT_TRUE(pressNamed(pid, QStringLiteral("Turn on accessibility")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return accessibilityBusEnabled() == true; }, 10000));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return showsNode(pid, QStringLiteral("Accessibility is On")); }, 10000));

    ASSERT_TRUE(pressNamed(pid, QStringLiteral("About")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return showsNode(pid, QStringLiteral("Send feedback")); }, 10000));
    ASSERT_TRUE(pressNamed(pid, QStringLiteral("Send feedback")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return stored("settingsPage") == QStringLiteral("feedback"); }, 10000));
}

namespace {

// Each way a user changes a stateful control of the kit, and what the screen must show after.
class SettingsPointer : public SettingsRoad {
  protected:
    // A bar of its own for one application, so the Apps page shows its chips.
    void arrange(SettingsStore& store) override {
        store.setData(QStringLiteral("appHidden"), QByteArrayLiteral(R"({"xterm":[]})"));
    }
    // The control's pixels once they read as `shows` says; the last ones read otherwise.
    QImage waitForLook(const QString& name, const std::function<bool(const QImage&)>& shows) {
        QImage seen;
        (void)QTest::qWaitFor(
            [&] {
                const auto r = screenRect(brisel.pid(), name);
                if (!r) return false;
                seen = screenPixels(*r);
                return shows(seen);
            },
            5000);
        return seen;
    }
    void clickNode(TestUser& user, const QString& name) {
        const auto r = screenRect(brisel.pid(), name);
        ASSERT_TRUE(r) << name.toStdString() << " is not on the screen";
        user.moveTo(r->center());
        user.click();
    }
    void openPage(TestUser& user, const QString& title, const QString& key) {
        clickNode(user, title);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return SettingsStore(brisel.config.path()).text(QStringLiteral("settingsPage")) == key; },
            10000))
            << "the sidebar row " << title.toStdString() << " did not open its page";
    }
};

} // namespace

TEST_F(SettingsPointer, EveryStatefulKitControlShowsItsNewStateAfterAClickSpaceOrAScreenReader) {
    openSettings();
    TestUser user;
    ASSERT_TRUE(user.ok());
    const qint64 pid = brisel.pid();
    const auto store = [&] { return SettingsStore(brisel.config.path()); };

    // A switch: the knob sits at the right when on, the left when off.
    const auto knobOn = [](const QImage& i) { return whiteAt(i, {42, 15}) && !whiteAt(i, {9, 15}); };
    const auto knobOff = [](const QImage& i) { return whiteAt(i, {9, 15}) && !whiteAt(i, {42, 15}); };
    const QString learn = QStringLiteral("Learn my favourites");
    const auto learns = [&] { return store().boolean(QStringLiteral("learnFavourites")); };
    openPage(user, QStringLiteral("General"), QStringLiteral("general"));
    const QImage start = waitForLook(learn, knobOn);
    start.save(QDir::temp().filePath("brisel-switch-start.png"));
    ASSERT_TRUE(knobOn(start)) << "the switch does not start on";

    clickNode(user, learn);
    ASSERT_TRUE(QTest::qWaitFor([&] { return learns() == false; }, 10000));
    const QImage clicked = waitForLook(learn, knobOff);
    EXPECT_TRUE(knobOff(clicked)) << "after a click the stored value is off, the knob is not";
    clicked.save(QDir::temp().filePath("brisel-switch-clicked.png"));

    ASSERT_TRUE(focusNode(pid, learn));
    user.tap(XK_space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return learns() == true; }, 10000));
    EXPECT_TRUE(knobOn(waitForLook(learn, knobOn))) << "after Space the stored value is on, the knob is not";

    ASSERT_TRUE(pressNamed(pid, learn));
    ASSERT_TRUE(QTest::qWaitFor([&] { return learns() == false; }, 10000));
    EXPECT_TRUE(knobOff(waitForLook(learn, knobOff)))
        << "after a screen reader's toggle the knob did not move";

    // A segment and a swatch: white capsule and white ring mark the current choice.
    openPage(user, QStringLiteral("Appearance"), QStringLiteral("appearance"));
    const auto capsule = [](const QImage& i) { return whiteAt(i, {3, i.height() / 2}); };
    const auto plain = [&](const QImage& i) { return !capsule(i); };
    ASSERT_TRUE(plain(waitForLook(QStringLiteral("Light"), plain)));
    clickNode(user, QStringLiteral("Light"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return store().text(QStringLiteral("barTheme")) == "light"; }, 10000));
    EXPECT_TRUE(capsule(waitForLook(QStringLiteral("Light"), capsule)));
    EXPECT_TRUE(plain(waitForLook(QStringLiteral("Dark"), plain)));

    ASSERT_TRUE(focusNode(pid, QStringLiteral("Dark")));
    user.tap(XK_space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return store().text(QStringLiteral("barTheme")) == "dark"; }, 10000));
    EXPECT_TRUE(capsule(waitForLook(QStringLiteral("Dark"), capsule)));
    EXPECT_TRUE(plain(waitForLook(QStringLiteral("Light"), plain)));

    // A chip of an application's bar: white while the bar shows the action.
    openPage(user, QStringLiteral("Apps"), QStringLiteral("apps"));
    ASSERT_TRUE(capsule(waitForLook(QStringLiteral("Copy"), capsule)));
    clickNode(user, QStringLiteral("Copy"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return store().data(QStringLiteral("appHidden")) == QByteArray(R"({"xterm":["copy"]})"); },
        10000))
        << store().data(QStringLiteral("appHidden")).value_or(QByteArray()).toStdString();
    EXPECT_TRUE(plain(waitForLook(QStringLiteral("Copy"), plain)));
    ASSERT_TRUE(focusNode(pid, QStringLiteral("Copy")));
    user.tap(XK_space);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return store().data(QStringLiteral("appHidden")) == QByteArray(R"({"xterm":[]})"); }, 10000));
    EXPECT_TRUE(capsule(waitForLook(QStringLiteral("Copy"), capsule)));
    openPage(user, QStringLiteral("Appearance"), QStringLiteral("appearance"));

    const auto ringed = [](const QImage& i) { return whiteAt(i, {1, i.height() / 2}); };
    const auto bare = [&](const QImage& i) { return !ringed(i); };
    ASSERT_TRUE(bare(waitForLook(QStringLiteral("Green"), bare)));
    clickNode(user, QStringLiteral("Green"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return store().text(QStringLiteral("accent")) == "green"; }, 10000));
    EXPECT_TRUE(ringed(waitForLook(QStringLiteral("Green"), ringed)));
    ASSERT_TRUE(pressNamed(pid, QStringLiteral("Pink")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return store().text(QStringLiteral("accent")) == "pink"; }, 10000));
    EXPECT_TRUE(ringed(waitForLook(QStringLiteral("Pink"), ringed)));
    EXPECT_TRUE(bare(waitForLook(QStringLiteral("Green"), bare)));
}

TEST_F(SettingsPointer, EveryPageOpensFromItsSidebarRowOnThePanelColourAndAProviderCardFollowsAClick) {
    openSettings();
    TestUser user;
    ASSERT_TRUE(user.ok());
    const qint64 pid = brisel.pid();
    const std::pair<const char*, const char*> pages[] = {{"General", "general"},
                                                         {"Appearance", "appearance"},
                                                         {"Apps", "apps"},
                                                         {"Clipboard", "clipboard"},
                                                         {"Claude", "ai"},
                                                         {"Claude Code", "code"},
                                                         {"Stats", "stats"},
                                                         {"Permissions", "permissions"},
                                                         {"Report a Bug", "feedback"},
                                                         {"About", "about"}};
    for (const auto& [title, key] : pages) {
        openPage(user, QString::fromUtf8(title), QString::fromLatin1(key));
        std::optional<QRect> page;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return (page = screenRect(pid, QStringLiteral("Page"), false, true)).has_value(); }, 5000));
        QTest::qWait(200);
        const QImage shot = screenPixels(*page);
        shot.save(QDir::temp().filePath(QStringLiteral("brisel-page-%1.png").arg(QString::fromLatin1(key))));
        // The page's top padding, right of every control: the panel's colour, not the window's.
        EXPECT_EQ(shot.pixelColor(shot.width() - 30, 10), QColor(15, 15, 18)) << key;
    }

    // A provider card: its purple edge moves to the card clicked.
    openPage(user, QStringLiteral("Claude"), QStringLiteral("ai"));
    const auto edged = [](const QImage& i) {
        const QColor c = i.pixelColor(1, i.height() / 2);
        return c.blue() > c.green() + 60;
    };
    const auto plainEdge = [&](const QImage& i) { return !edged(i); };
    const auto provider = [&] {
        return SettingsStore(brisel.config.path()).text(QStringLiteral("aiProvider")).value_or(QString());
    };
    const QString other =
        provider() == QStringLiteral("apiKey") ? QStringLiteral("Claude, ") : QStringLiteral("Claude API, ");
    const auto card = [&](const std::function<bool(const QImage&)>& shows) {
        QImage seen;
        (void)QTest::qWaitFor(
            [&] {
                const auto r = screenRect(pid, other, true);
                if (!r) return false;
                seen = screenPixels(*r);
                return shows(seen);
            },
            5000);
        return seen;
    };
    ASSERT_TRUE(plainEdge(card(plainEdge)));
    const auto r = screenRect(pid, other, true);
    ASSERT_TRUE(r);
    const QString before = provider();
    user.moveTo(r->center());
    user.click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return provider() != before; }, 10000));
    EXPECT_TRUE(edged(card(edged))) << "the clicked card does not show itself chosen";
}

namespace {

// The settings folder on a file system of 64 KiB that fills up once Brisel runs: a real
// "No space left on device" (mounting needs root; elsewhere the test is skipped).
class SettingsOnAFullDisk : public SettingsPointer {
  protected:
    void arrange(SettingsStore&) override {
        const QByteArray folder = QFile::encodeName(brisel.config.path());
        mounted_ =
            ::mount("tmpfs", folder.constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=0700") == 0;
        if (!mounted_) return;
        SettingsStore store(brisel.config.path());
        store.setBool(QStringLiteral("onboarded"), true);
        store.setBool(QStringLiteral("automatic"), false);
    }
    void TearDown() override {
        if (mounted_) ::umount2(QFile::encodeName(brisel.config.path()).constData(), MNT_DETACH);
    }
    // Fills what room is left.
    void fill() {
        QFile f(brisel.config.path() + QStringLiteral("/filler"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'f');
        while (f.write(block) == block.size() && f.flush()) {
        }
    }
    bool mounted_ = false;
};

} // namespace

TEST_F(SettingsOnAFullDisk, ASwitchThatCannotBeSavedGoesBackAndThePageSaysWhy) {
    if (!mounted_) GTEST_SKIP() << "no small file system could be mounted (needs root)";
    fill();
    openSettings();
    TestUser user;
    ASSERT_TRUE(user.ok());
    const auto knobOn = [](const QImage& i) { return whiteAt(i, {42, 15}) && !whiteAt(i, {9, 15}); };
    const QString learn = QStringLiteral("Learn my favourites");
    const QString line = QStringLiteral("Could not save the settings: No space left on device.");
    ASSERT_TRUE(knobOn(waitForLook(learn, knobOn)));
    for (int press = 0; press < 2; ++press) {
        clickNode(user, learn);
        ASSERT_TRUE(brisel.waitForLog("could not write \"learnFavourites\"")) << brisel.logText();
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return screenRect(brisel.pid(), line, false, true).has_value(); }, 10000))
            << "the page does not say why";
        // Give a knob that slid away the time to show it.
        QTest::qWait(400);
        EXPECT_TRUE(knobOn(waitForLook(learn, knobOn)))
            << "press " << press << ": the switch did not go back";
    }
    EXPECT_EQ(SettingsStore(brisel.config.path()).boolean(QStringLiteral("learnFavourites")), true);
    if (const auto window = screenRect(brisel.pid(), QStringLiteral("Brisel Settings"), false, true))
        screenPixels(*window).save(QDir::temp().filePath("brisel-settings-full-disk.png"));
}
