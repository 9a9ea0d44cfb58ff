// The selection roads headless over the platform's fakes and a fake bar: the start and the
// trust poll, and the mouse, keyboard and hot-key roads.
#include <gtest/gtest.h>

#include "RoadsRig.h"
#include "base/Version.h"
#include "roads/SelectionRules.h"

namespace {

using namespace std::chrono_literals;

// The roads' waits made short: the fakes answer at once, so a reading ends within a few of them.
SelectionRoads::Timings quick() {
    return {.mouseUpWait = 5ms,
            .keyboardCheck = 5ms,
            .modifierChecks = 20,
            .modifierWait = 1ms,
            .trustPoll = 10ms};
}

struct Road {
    RoadsRig rig;
    // The model.
    BriselModel* m = nullptr;

    explicit Road(SelectionRoads::Timings timings = quick()) {
        rig.timings = timings;
        m = rig.start();
    }
    bool log(const QString& line) const {
        return std::find(rig.log.lines.begin(), rig.log.lines.end(), line) != rig.log.lines.end();
    }
    // A drag from (10, 10) to (80, 10) that selects `text`.
    void drag(std::optional<QString> text, int clicks = 1) {
        rig.mouse.at = {10, 10};
        rig.mouse.send(leftDown);
        rig.accessibility.text = std::move(text);
        rig.mouse.at = {80, 10};
        rig.mouse.send(leftUp, clicks);
    }
    bool shows(const QString& text) {
        return QTest::qWaitFor([&] { return rig.bar.shown && rig.bar.shown->text == text; });
    }
    // Long enough for a reading over the quick waits to have ended (a copy fallback, which
    // waits on the clipboard's own polls, is waited for by what it leaves).
    void settle() {
        QDeadlineTimer deadline(150);
        while (!deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
};

} // namespace

TEST(Roads, WithoutAccessibilityTheStartAndTheHotKeyAskTheUserAndThePollWaitsUntilItComes) {
    RoadsRig rig;
    rig.timings = quick();
    rig.accessibility.trust = false;
    // A new user is asked by the first-run window instead; the poll runs all the same.
    rig.make();
    rig.roads->start();
    EXPECT_TRUE(rig.notifier.asked.empty());
    rig.make();
    BriselModel* m = rig.model;
    m->setOnboarded(true);
    rig.roads->start();
    // Asked, never switched: only the user's press turns the bus on.
    ASSERT_EQ(rig.notifier.asked.size(), 1u);
    EXPECT_EQ(rig.notifier.asked[0].button, QStringLiteral("Turn On"));
    EXPECT_EQ(rig.accessibilityBus.turnOns, 0);
    // The hot key asks again (in the same place) and reads nothing meanwhile.
    rig.accessibility.text = QStringLiteral("hot key words");
    rig.roads->showFromShortcut();
    EXPECT_EQ(rig.notifier.asked.size(), 2u);
    EXPECT_EQ(rig.notifier.open.size(), 1u);
    EXPECT_EQ(rig.accessibilityBus.turnOns, 0);
    EXPECT_EQ(rig.accessibility.textReads, 0);
    EXPECT_NE(std::find(rig.log.lines.begin(), rig.log.lines.end(),
                        RoadLog::started(false, Version::current(), QCoreApplication::applicationPid())),
              rig.log.lines.end());
    EXPECT_FALSE(rig.keyTaps.running());
    // The press turns it on; the poll sees it.
    ASSERT_TRUE(rig.notifier.press(AccessRequest::kTag));
    EXPECT_EQ(rig.accessibilityBus.turnOns, 1);
    rig.accessibility.trust = true;
    QDeadlineTimer deadline(4000);
    while (!rig.keyTaps.running() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(rig.keyTaps.running());
    EXPECT_TRUE(rig.live->trusted());
    EXPECT_EQ(rig.log.lines.back(), QStringLiteral("Brisel: Accessibility turned on"));
}

TEST(Roads, TheMouseUpGatesStopTheRoadWithTheirLines) {
    struct Case {
        const char* name;
        std::function<void(Road&)> arrange;
        QString line;
        int reads; // by the probe at mouse-down
    };
    const Case cases[] = {
        {"automatic off", [](Road& r) { r.m->setAutomatic(false); }, RoadLog::line(RoadLog::automaticOff), 0},
        {"paused", [](Road& r) { r.rig.live->setPausedUntil(r.rig.clock.at + std::chrono::seconds(60)); },
         RoadLog::line(RoadLog::paused), 0},
        {"excluded", [](Road& r) { r.m->exclude(QStringLiteral("org.example.Editor")); },
         RoadLog::line(RoadLog::excluded), 1},
        {"untrusted", [](Road& r) { r.rig.live->setTrusted(false); }, RoadLog::line(RoadLog::untrusted), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Road r;
        c.arrange(r);
        const size_t lines = r.rig.log.lines.size();
        r.drag(QStringLiteral("selected words"));
        r.settle();
        EXPECT_FALSE(r.rig.bar.shown);
        EXPECT_EQ(r.rig.accessibility.textReads, c.reads);
        // The gesture, then why it went no further.
        const std::vector<QString> said(r.rig.log.lines.begin() + qsizetype(lines), r.rig.log.lines.end());
        EXPECT_EQ(said, (std::vector<QString>{
                            QStringLiteral("Brisel: mouse-up in org.example.Editor: a drag of 70 points"),
                            c.line}));
    }
}

TEST(Roads, TheWindowGateAndTheDragMarkCompareWhatWasUnderThePointerAtMouseDown) {
    const QRect editor(0, 0, 300, 200);
    struct Case {
        const char* name;
        // Runs between mouse-down at (10, 10) and mouse-up at (80, 10).
        std::function<void(Road&)> during;
        std::optional<QString> line; // none: the bar shows
    };
    const Case cases[] = {
        {"the window under the pointer moved",
         [](Road& r) { r.rig.workspace.windows[1].frame.translate(70, 0); },
         RoadLog::line(RoadLog::windowChanged)},
        {"the window under the pointer was resized",
         [](Road& r) { r.rig.workspace.windows[1].frame.setWidth(500); },
         RoadLog::line(RoadLog::windowChanged)},
        // Click-to-focus: the click raised the window, so the front one is another now.
        {"the click brought the window to the front",
         [](Road& r) {
             r.rig.accessibility.frame = r.rig.workspace.frame = r.rig.workspace.windows[1].frame;
         },
         std::nullopt},
        {"the drag ended over another window",
         [](Road& r) {
             r.rig.workspace.windows.insert(r.rig.workspace.windows.begin(), {9, QRect(60, 0, 50, 50)});
         },
         std::nullopt},
        {"a file was dragged", [](Road& r) { ++r.rig.workspace.drags; }, RoadLog::line(RoadLog::dragged)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Road r;
        // A window in front that is not under the pointer, and the editor under it.
        r.rig.workspace.windows = {{7, QRect(400, 300, 200, 100)}, {5, editor}};
        r.rig.accessibility.frame = r.rig.workspace.frame = QRect(400, 300, 200, 100);
        r.rig.workspace.drags = 3;
        r.rig.mouse.at = {10, 10};
        r.rig.mouse.send(leftDown);
        r.rig.accessibility.text = QStringLiteral("selected words");
        c.during(r);
        r.rig.mouse.at = {80, 10};
        r.rig.mouse.send(leftUp, 1);
        if (c.line) {
            r.settle();
            EXPECT_FALSE(r.rig.bar.shown);
            EXPECT_TRUE(r.log(*c.line));
        } else {
            EXPECT_TRUE(r.shows(QStringLiteral("selected words")));
        }
    }
}

TEST(Roads, ADragOpensTheBarAtThePointerClearOfBoundsThatMeetTheWindow) {
    Road r;
    r.rig.accessibility.frame = QRect(0, 0, 300, 200);
    r.rig.accessibility.bounds = QRect(12, 4, 60, 14);
    r.drag(QStringLiteral("selected words"));
    ASSERT_TRUE(r.shows(QStringLiteral("selected words")));
    EXPECT_EQ(r.rig.bar.shown->at, QPointF(80, 10));
    EXPECT_EQ(r.rig.bar.shown->bounds, QRectF(12, 4, 60, 14));
    // The probe read the selection and the role where the drag began.
    ASSERT_EQ(r.rig.accessibility.rolePoints.size(), 1u);
    EXPECT_EQ(r.rig.accessibility.rolePoints[0], QPoint(10, 10));

    // Window-relative bounds far from the window are dropped: the bar stands at the pointer.
    r.rig.accessibility.bounds = QRect(1000, 900, 60, 14);
    r.drag(QStringLiteral("other words"));
    ASSERT_TRUE(r.shows(QStringLiteral("other words")));
    EXPECT_FALSE(r.rig.bar.shown->bounds);
}

// With BRISEL_LOG=debug the log follows each step of a road: the gesture, who read what (how
// much, never what it says), and where it went; a copy that gave nothing says so.
TEST(Roads, EachStepOfTheMouseRoadIsADebugLineThatHoldsNoText) {
    Road r;
    const QString secret = QStringLiteral("my private words");
    r.drag(secret);
    ASSERT_TRUE(r.shows(secret));
    r.rig.bar.hideBar();
    r.rig.log.debugs.clear();
    r.rig.log.lines.clear();
    r.drag(std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return r.rig.pasteboard.writes.size() == 2; }));
    r.settle();
    const QString drag = QStringLiteral("Brisel: mouse-up in org.example.Editor: a drag of 70 points");
    EXPECT_EQ(r.rig.log.debugs,
              (std::vector<QString>{drag, QStringLiteral("Brisel: Accessibility gave nothing"),
                                    QStringLiteral("Brisel: copying the selection"),
                                    RoadLog::nothingCopied(QStringLiteral("org.example.Editor"))}));
    EXPECT_EQ(r.rig.log.lines, r.rig.log.debugs) << "a step logged above debug";

    r.rig.log.debugs.clear();
    r.rig.mouse.at = {10, 10};
    r.rig.mouse.send(leftDown);
    r.rig.accessibility.text = secret;
    r.rig.mouse.send(leftUp, 2);
    ASSERT_TRUE(r.shows(secret));
    EXPECT_EQ(r.rig.log.debugs,
              (std::vector<QString>{QStringLiteral("Brisel: mouse-up in org.example.Editor: a double click"),
                                    QStringLiteral("Brisel: Accessibility gave 16 characters")}));
    for (const QString& line : r.rig.log.lines)
        EXPECT_FALSE(line.contains(QStringLiteral("private"))) << line.toStdString();
}

TEST(Roads, AReadingThatANewerGestureOvertookShowsNothing) {
    Road r;
    r.drag(QStringLiteral("first selection"));
    // Pressed again within the 200 ms wait, released without a drag.
    r.rig.mouse.send(leftDown);
    r.rig.mouse.send(leftUp, 1);
    r.settle();
    EXPECT_FALSE(r.rig.bar.shown);
}

TEST(Roads, AReadingWhoseApplicationChangedIsDropped) {
    Road r;
    r.drag(QStringLiteral("a password maybe"));
    r.rig.workspace.front = FrontApp{QStringLiteral("org.keepassxc.KeePassXC"), 7};
    EXPECT_TRUE(QTest::qWaitFor([&] { return r.log(RoadLog::line(RoadLog::appChanged)); }));
    EXPECT_FALSE(r.rig.bar.shown);
}

TEST(Roads, ATerminalIsNeverSentACopy) {
    Road r;
    r.rig.workspace.front = FrontApp{QStringLiteral("xterm"), 9};
    r.drag(std::nullopt);
    EXPECT_TRUE(QTest::qWaitFor([&] { return r.log(RoadLog::nothingInTerminal(QStringLiteral("xterm"))); }));
    r.settle();
    EXPECT_FALSE(r.rig.bar.shown);
    EXPECT_EQ(r.rig.pasteboard.snapshots, 0) << "the clipboard was borrowed for a copy";

    // PRIMARY taken since the press is the terminal's selection, by the server's clock:
    // the terminal may take it before the press reaches us, or after.
    r.rig.accessibility.primary = QStringLiteral("ls -la");
    r.rig.accessibility.primaryTakenAt = 5000;
    struct Case {
        uint32_t pressedAt;
        bool counts;
    };
    for (const Case c : {Case{5000, true}, Case{4990, true}, Case{5001, false}}) {
        SCOPED_TRACE(c.pressedAt);
        r.rig.bar.hideBar();
        r.rig.mouse.pressTime = c.pressedAt;
        r.rig.mouse.at = {10, 10};
        r.rig.mouse.send(leftDown);
        r.rig.mouse.at = {80, 10};
        r.rig.mouse.send(leftUp, 1);
        if (c.counts) {
            EXPECT_TRUE(r.shows(QStringLiteral("ls -la")));
        } else {
            r.settle();
            EXPECT_FALSE(r.rig.bar.shown);
        }
    }
}

// Our own windows (the settings window) are never read: no road borrows the clipboard to
// send us a copy chord, and none opens a bar over them.
TEST(Roads, OurOwnWindowInFrontIsReadByNoRoad) {
    Road r;
    r.rig.workspace.front = FrontApp{QStringLiteral("brisel"), QCoreApplication::applicationPid()};
    for (const std::optional<QString>& text :
         {std::optional<QString>(), std::optional(QStringLiteral("a field"))}) {
        SCOPED_TRACE(text.value_or("nothing").toStdString());
        r.rig.accessibility.text = text;
        r.drag(text);
        r.rig.roads->showFromShortcut();
        KeyTap::Press selectAll{0, "a", ctrl, false};
        EXPECT_FALSE(r.rig.keyTaps.press(selectAll));
        r.settle();
        EXPECT_FALSE(r.rig.bar.shown);
        EXPECT_EQ(r.rig.pasteboard.snapshots, 0) << "the clipboard was borrowed for a copy";
    }
    EXPECT_FALSE(r.log(RoadLog::nothingCopied(QStringLiteral("brisel"))));
}

// A window whose process is not known here may be a terminal on another host: its
// selection is taken from PRIMARY only, and no road sends it a copy chord.
TEST(Roads, AWindowFromElsewhereIsSentNoCopy) {
    Road r;
    r.rig.workspace.front = FrontApp{QStringLiteral("scribe"), 9, false};
    r.drag(std::nullopt);
    EXPECT_TRUE(QTest::qWaitFor([&] { return r.log(RoadLog::nothingInTerminal(QStringLiteral("scribe"))); }));
    r.rig.roads->showFromShortcut();
    r.settle();
    EXPECT_FALSE(r.rig.bar.shown);
    EXPECT_EQ(r.rig.pasteboard.snapshots, 0) << "the clipboard was borrowed for a copy";
}

TEST(Roads, SelectionKeysScheduleOneCheckAndOurOwnKeysPass) {
    Road r;
    r.rig.accessibility.text = QStringLiteral("keyboard words");
    r.rig.accessibility.bounds = QRect(40, 60, 100, 14);
    KeyTap::Press ours{124, "", shift, true};
    EXPECT_FALSE(r.rig.keyTaps.press(ours));
    r.settle();
    EXPECT_EQ(r.rig.accessibility.textReads, 0);

    KeyTap::Press shiftRight{124, "", shift, false};
    EXPECT_FALSE(r.rig.keyTaps.press(shiftRight));
    EXPECT_FALSE(r.rig.keyTaps.press(shiftRight));
    EXPECT_EQ(r.rig.accessibility.textReads, 0); // not before the pause
    ASSERT_TRUE(r.shows(QStringLiteral("keyboard words")));
    EXPECT_EQ(r.rig.accessibility.textReads, 1);
    EXPECT_EQ(r.rig.bar.shown->at, QPointF(90, 60));
    // One check for the two keys, at debug.
    EXPECT_EQ(r.rig.log.debugs,
              (std::vector<QString>{QStringLiteral("Brisel: selection keys: checking the selection"),
                                    QStringLiteral("Brisel: Accessibility gave 14 characters")}));
}

TEST(Roads, TheHotKeyShowsTheSelectionEvenWhilePausedButNotInAnExcludedApp) {
    Road r;
    r.rig.accessibility.text = QStringLiteral("hot key words");
    r.rig.live->setPausedUntil(r.rig.clock.at + std::chrono::seconds(600));
    r.m->exclude(QStringLiteral("org.example.Editor"));
    r.rig.roads->showFromShortcut();
    r.settle();
    EXPECT_FALSE(r.rig.bar.shown);
    r.m->include(QStringLiteral("org.example.Editor"));
    r.rig.roads->showFromShortcut();
    EXPECT_TRUE(r.shows(QStringLiteral("hot key words")));
}

TEST(Roads, TheHotKeyTakesPrimaryOnlyFromTheFrontWindowsClientElseItCopies) {
    Road r;
    r.rig.accessibility.primary = QStringLiteral("word from xterm");
    // Another program's old selection: the hot key goes on to the copy fallback.
    r.rig.accessibility.primaryOwnedByFront = false;
    r.rig.roads->showFromShortcut();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !r.rig.keys.sent.empty(); }));
    EXPECT_EQ(r.rig.keys.sent.front().macKeyCode, Keystroke::keyC);
    ASSERT_FALSE(r.rig.accessibility.primaryUses.empty());
    EXPECT_EQ(r.rig.accessibility.primaryUses.back().when, PrimaryUse::When::ownedByFront);
    // The copy is over once the clipboard's placeholder gave way to the user's items again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return r.rig.pasteboard.writes.size() == 2; }));
    r.settle();
    EXPECT_FALSE(r.rig.bar.shown) << "nothing was copied";
    EXPECT_EQ(
        r.rig.log.debugs,
        (std::vector<QString>{QStringLiteral("Brisel: show-bar shortcut pressed"),
                              QStringLiteral("Brisel: Accessibility or the primary selection gave nothing"),
                              QStringLiteral("Brisel: copying the selection"),
                              RoadLog::nothingCopied(QStringLiteral("org.example.Editor"))}));

    r.rig.keys.sent.clear();
    r.rig.accessibility.primaryOwnedByFront = true;
    r.rig.roads->showFromShortcut();
    EXPECT_TRUE(r.shows(QStringLiteral("word from xterm")));
    EXPECT_TRUE(r.rig.keys.sent.empty());
}

// The copy chord would mix with the hot key's own Ctrl, Alt or Super: it waits for them to be
// let go, but not for ever.
TEST(Roads, TheHotKeysCopyWaitsForItsModifiersForABoundedTime) {
    const SelectionRoads::Timings application;
    EXPECT_EQ(application.modifierChecks * application.modifierWait, 500ms);

    // Far more checks than the settling takes: the chord goes only once Ctrl is let go.
    SelectionRoads::Timings patient = quick();
    patient.modifierChecks = 100000;
    Road waits(patient);
    waits.rig.mouse.mods = ctrl;
    waits.rig.roads->showFromShortcut();
    waits.settle();
    EXPECT_TRUE(waits.rig.keys.sent.empty()) << "the copy chord went while Ctrl was held";
    waits.rig.mouse.mods = shift;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !waits.rig.keys.sent.empty(); }));
    EXPECT_EQ(waits.rig.keys.sent.front().macKeyCode, Keystroke::keyC);

    // Held on and on: the copy goes once the checks are used up.
    Road gives(quick());
    gives.rig.mouse.mods = Mods(ctrl | alt);
    gives.rig.roads->showFromShortcut();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !gives.rig.keys.sent.empty(); }));
    EXPECT_EQ(gives.rig.keys.sent.front().macKeyCode, Keystroke::keyC);
}
