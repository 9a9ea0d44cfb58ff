// The main road in the running tray application: text selected with the mouse in another
// application's window opens the bar, an override-redirect window of Brisel's, beside it.
#include "DesktopTestWindow.h"
#include "SelTestWindow.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QtCore/qtestsupport_core.h>

#include <gtest/gtest.h>

#include <csignal>
#include <vector>

#include "BriselAtspi.h"
#include "DesktopSupport.h"
#include "desktop/x11/X11Workspace.h"
#include "services/SettingsStore.h"

// Last: they bring Xlib's macros.
#include "BriselProcess.h"
#include <X11/keysym.h>

namespace {

class MainRoad : public ::testing::Test {
  protected:
    // Settings written before the tray application starts.
    virtual void arrange(SettingsStore&) {}

    void SetUp() override {
        if (!haveDisplay()) GTEST_SKIP() << "no X display";
        ASSERT_TRUE(app.start()) << "the test window did not come up focused";
        ASSERT_TRUE(brisel.start(BRISEL_EXE, [this](SettingsStore& store) { arrange(store); }))
            << brisel.logText();
    }

    SelTestWindow app;
    // Declared after the window, so it quits first.
    BriselProcess brisel;
};

TEST_F(MainRoad, ADragSelectionOpensTheBarBesideTheText) {
    EXPECT_TRUE(brisel.panels().empty()) << "a panel before any selection";
    const QPoint start = app.textStart;
    SelUser::drag(start - QPoint(2, 0), start + QPoint(app.firstWordWidth, 0));
    const QElapsedTimer sinceRelease = SelUser::sinceLastInput();
    const std::vector<QRect> bars = brisel.waitForBar();
    // A figure for the report, never a pass mark.
    RecordProperty("releaseToBarMs", int(sinceRelease.elapsed()));
    ASSERT_EQ(bars.size(), 1u) << brisel.logText();
    const QRect bar = bars.front();
    // Above or below the selected line, within reach of the pointer, never over the text.
    EXPECT_LT(std::abs(bar.center().y() - app.line.center().y()), 120) << bar.y() << " " << app.line.y();
    EXPECT_LT(std::abs(bar.center().x() - (start.x() + app.firstWordWidth)), 400);
    EXPECT_FALSE(bar.intersects(QRect(start, QSize(app.firstWordWidth, 1)).adjusted(0, -2, 0, 2)));
    const QByteArray shot = qgetenv("BRISEL_SHOT");
    if (!shot.isEmpty()) QProcess::execute("import", {"-window", "root", QString::fromLocal8Bit(shot)});

    // A screen reader finds the chips by their titles and presses them.
    EXPECT_TRUE(pressOverAtspi(brisel.pid(), "Define"));
    EXPECT_TRUE(brisel.waitForLog("Brisel: Define was pressed")) << brisel.logText();

    // A plain click elsewhere in the window closes it again.
    SelUser::click(app.button.center());
    EXPECT_TRUE(QTest::qWaitFor([&] { return brisel.panels().empty(); }, 10000));
}

TEST_F(MainRoad, ADoubleClickAndShiftRightOpenTheBarToo) {
    struct Case {
        const char* name;
        std::function<void()> gesture;
    };
    const QPoint word = app.textStart + QPoint(app.firstWordWidth / 2, 0);
    const Case cases[] = {
        {"double click", [&] { SelUser::click(word, 2); }},
        {"Shift+Right",
         [&] {
             SelUser::click(app.textStart - QPoint(2, 0));
             for (int i = 0; i < 5; ++i)
                 SelUser::key(XK_Right, true);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A plain click in the window closes any bar and clears the selection.
        SelUser::click(app.button.center());
        ASSERT_TRUE(QTest::qWaitFor([&] { return brisel.panels().empty(); }, 10000));
        c.gesture();
        const std::vector<QRect> bars = brisel.waitForBar();
        ASSERT_EQ(bars.size(), 1u) << brisel.logText();
        EXPECT_LT(std::abs(bars.front().center().y() - app.line.center().y()), 120);
    }
}

// With automatic opening off, a selection opens nothing until the show-bar hot key.
class MainRoadHotKey : public MainRoad {
  protected:
    void arrange(SettingsStore& store) override { store.setBool(QStringLiteral("automatic"), false); }
};

TEST_F(MainRoadHotKey, TheHotKeyOpensTheBarForTheSelection) {
    const QPoint start = app.textStart;
    SelUser::drag(start - QPoint(2, 0), start + QPoint(app.firstWordWidth, 0));
    EXPECT_FALSE(QTest::qWaitFor([&] { return !brisel.panels().empty(); }, 1000))
        << "a bar with automatic opening off";
    TestUser user;
    ASSERT_TRUE(user.ok());
    user.tap(XK_m, {XK_Control_L, XK_Alt_L, XK_Super_L});
    const QElapsedTimer sinceKey = SelUser::sinceLastInput();
    EXPECT_EQ(brisel.waitForBar().size(), 1u) << brisel.logText();
    RecordProperty("hotKeyToBarMs", int(sinceKey.elapsed()));
}

// The test window's application excluded in the settings.
class MainRoadExcluded : public MainRoad {
  protected:
    void arrange(SettingsStore& store) override {
        X11Workspace workspace;
        const auto front = workspace.frontApplication();
        ASSERT_TRUE(front && !front->id.isEmpty());
        store.setTextList(QStringLiteral("excludedApps"), {front->id});
    }
};

TEST_F(MainRoadExcluded, ASelectionInAnExcludedApplicationOpensNothing) {
    const QPoint start = app.textStart;
    SelUser::drag(start - QPoint(2, 0), start + QPoint(app.firstWordWidth, 0));
    EXPECT_TRUE(brisel.waitForLog("Brisel: skipped: this app is excluded in Settings → Apps"))
        << brisel.logText();
    EXPECT_TRUE(brisel.panels().empty());
}

} // namespace
