// The main road headless: the model's start, the bar controller's show/hide and its
// generation, the key grabs, and the mouse, keyboard and hot-key roads over the fakes.
#include <gtest/gtest.h>

#include "ModelFakes.h"
#include "bar/BarView.h"
#include "roads/SelectionRules.h"

namespace {

// Counts the grab sets handed to the tap, to see that an unchanged set is not set again.
class CountingKeyTaps : public KeyTaps {
  public:
    class Tap : public KeyTap {
      public:
        explicit Tap(CountingKeyTaps& owner) : owner_(owner) {}
        void setSwallowed(const std::vector<KeyGrab>& keys) override { owner_.sets.push_back(keys); }

      private:
        CountingKeyTaps& owner_;
    };
    std::unique_ptr<KeyTap> start(KeyTap::Handler h) override {
        handler = std::move(h);
        return std::make_unique<Tap>(*this);
    }
    KeyTap::Handler handler;
    std::vector<std::vector<KeyGrab>> sets;
};

struct Road {
    ModelRig rig;
    CountingKeyTaps taps;
    TestApp m;

    Road() {
        rig.workspace.front = FrontApp{QStringLiteral("org.example.Editor"), 42};
        Services s = rig.services();
        s.keyTaps = &taps;
        m = TestApp(s);
        m.start();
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
        return QTest::qWaitFor([&] { return m.bar().state() && m.bar().state()->text == text; });
    }
    // Long enough for any reading task to have ended (the copy fallback polls 600 ms).
    void settle() {
        QDeadlineTimer deadline(1200);
        while (!deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
};

TEST(MainRoad, StartLogsOnceAndASecondStartDoesNotDoubleTheMonitors) {
    Road r;
    EXPECT_EQ(r.rig.mouse.monitors(), 3u);
    EXPECT_TRUE(r.taps.handler);
    const size_t hotKeys = r.rig.hotKeys.created.size();
    r.m.start();
    EXPECT_EQ(r.rig.mouse.monitors(), 3u);
    EXPECT_EQ(r.rig.hotKeys.created.size(), hotKeys);
    EXPECT_EQ(std::count(r.rig.log.lines.begin(), r.rig.log.lines.end(),
                         QStringLiteral("Brisel: started, Accessibility on")),
              1);
}

TEST(MainRoad, WithoutAccessibilityTheStartAndTheHotKeyAskForItAndThePollWaitsUntilItComes) {
    ModelRig rig;
    rig.accessibility.trust = false;
    {
        // A new user is asked by the first-run window instead; the poll runs all the same.
        TestApp fresh(rig.services());
        fresh.start();
        EXPECT_EQ(rig.accessibilityBus.turnOns, 0);
    }
    TestApp m(rig.services());
    m->setOnboarded(true);
    m.start();
    EXPECT_EQ(rig.accessibilityBus.turnOns, 1);
    // The hot key turns the bus on too, and reads nothing meanwhile.
    rig.accessibility.text = QStringLiteral("hot key words");
    m.roads().showFromShortcut();
    EXPECT_EQ(rig.accessibilityBus.turnOns, 2);
    EXPECT_EQ(rig.accessibility.textReads, 0);
    EXPECT_NE(std::find(rig.log.lines.begin(), rig.log.lines.end(),
                        QStringLiteral("Brisel: started, Accessibility off")),
              rig.log.lines.end());
    EXPECT_FALSE(rig.keyTaps.running());
    rig.accessibility.trust = true;
    QDeadlineTimer deadline(4000);
    while (!rig.keyTaps.running() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(rig.keyTaps.running());
    EXPECT_TRUE(m.live().trusted());
    EXPECT_EQ(rig.log.lines.back(), QStringLiteral("Brisel: Accessibility turned on"));
}

TEST(MainRoad, ShowStartsAFreshBarAndEveryShowAndHideAdvancesTheGeneration) {
    Road r;
    BarController& bar = r.m.bar();
    bar.show(QStringLiteral("first words here"), {100, 100}, QRectF(90, 110, 50, 14));
    bar.moveFocus(1);
    bar.toggle(BarState::Sub::more);
    bar.showResults({ResultRow{QStringLiteral("Row"), QStringLiteral("value")}}, QStringLiteral("a note"));
    bar.setPinned(true);
    bar.setAskText(QStringLiteral("question"));
    bar.setAIRequest(QUuid::createUuid());
    const uint64_t before = bar.generation();

    bar.show(QStringLiteral("someone@example.com"), {200, 50});
    ASSERT_TRUE(bar.state());
    EXPECT_EQ(bar.generation(), before + 1);
    EXPECT_TRUE(bar.state()->kind.is<Kind::Email>());
    EXPECT_EQ(bar.state()->appID, QStringLiteral("org.example.Editor"));
    EXPECT_TRUE(bar.state()->results.empty());
    EXPECT_FALSE(bar.state()->note);
    EXPECT_EQ(bar.state()->open, BarState::Sub::none);
    EXPECT_FALSE(bar.focus());
    EXPECT_FALSE(bar.pinned());
    EXPECT_TRUE(bar.askText().isEmpty());
    EXPECT_FALSE(bar.aiRequest()) << "an earlier answer could stream into the new bar";
    EXPECT_FALSE(bar.selectionRect());
    EXPECT_TRUE(bar.panel().isVisible());

    bar.hide();
    EXPECT_EQ(bar.generation(), before + 2);
    EXPECT_FALSE(bar.state());
}

TEST(MainRoad, TheMainRowHasAChipPerActionThenAIAndMoreEachNamedAndPressable) {
    Road r;
    BarController& bar = r.m.bar();
    bar.show(QStringLiteral("plain words to read"), {100, 100});
    const std::vector<Action> actions = bar.barActions(*bar.state());
    std::vector<Chip*> chips = bar.view().chips();
    ASSERT_EQ(chips.size(), actions.size() + 2);
    for (size_t i = 0; i < actions.size(); ++i)
        EXPECT_EQ(chips[i]->accessibleName().toStdString(), std::string(actions[i].label()));
    EXPECT_EQ(chips[actions.size()]->accessibleName(), QStringLiteral("✦ AI ▾"));
    EXPECT_EQ(chips.back()->accessibleName(), QStringLiteral("More"));
    // The view is redrawn in place, not replaced.
    BarView* view = &bar.view();
    chips.back()->click();
    EXPECT_EQ(bar.state()->open, BarState::Sub::more);
    EXPECT_EQ(&bar.view(), view);
    EXPECT_EQ(bar.panel().hosted(), view);
    bar.moveFocus(-1);
    EXPECT_EQ(bar.focus(), int(actions.size()) + 1);
    EXPECT_TRUE(bar.view().chips().back()->focused());
    bar.pressFocused();
    EXPECT_EQ(bar.state()->open, BarState::Sub::none);
}

TEST(MainRoad, TheGrabsFollowTheBarAndAreSetOnlyWhenTheyChange) {
    Road r;
    BarController& bar = r.m.bar();
    r.m->setNumberKeys(true);
    const size_t start = r.taps.sets.size();
    bar.show(QStringLiteral("plain words to read"), {100, 100});
    ASSERT_EQ(r.taps.sets.size(), start + 1);
    EXPECT_FALSE(r.taps.sets.back().empty());
    EXPECT_EQ(r.taps.sets.back(), bar.grabs());
    bar.render();
    EXPECT_EQ(r.taps.sets.size(), start + 1) << "an unchanged set is set again";
    bar.setPinned(true);
    EXPECT_TRUE(r.taps.sets.back().empty()) << "a pinned bar takes no keys";
    bar.setPinned(false);
    r.m->setNumberKeys(false);
    EXPECT_EQ(r.taps.sets.back(), bar.grabs());
    bar.hide();
    EXPECT_TRUE(r.taps.sets.back().empty());
}

TEST(MainRoad, TheMouseUpGatesStopTheRoadWithTheirLines) {
    struct Case {
        const char* name;
        std::function<void(Road&)> arrange;
        std::optional<QString> line; // none: silent
        int reads;                   // by the probe at mouse-down
    };
    const Case cases[] = {
        {"automatic off", [](Road& r) { r.m->setAutomatic(false); }, std::nullopt, 0},
        {"paused", [](Road& r) { r.m.live().setPausedUntil(r.rig.clock.at + std::chrono::seconds(60)); },
         std::nullopt, 0},
        {"excluded", [](Road& r) { r.m->exclude(QStringLiteral("org.example.Editor")); },
         RoadLog::line(RoadLog::excluded), 1},
        {"untrusted", [](Road& r) { r.m.live().setTrusted(false); }, RoadLog::line(RoadLog::untrusted), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Road r;
        c.arrange(r);
        const size_t lines = r.rig.log.lines.size();
        r.drag(QStringLiteral("selected words"));
        r.settle();
        EXPECT_FALSE(r.m.bar().state());
        EXPECT_EQ(r.rig.accessibility.textReads, c.reads);
        if (c.line)
            EXPECT_TRUE(r.log(*c.line));
        else
            EXPECT_EQ(r.rig.log.lines.size(), lines);
    }
}

TEST(MainRoad, TheWindowGateAndTheDragMarkCompareWhatWasUnderThePointerAtMouseDown) {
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
            EXPECT_FALSE(r.m.bar().state());
            EXPECT_TRUE(r.log(*c.line));
        } else {
            EXPECT_TRUE(r.shows(QStringLiteral("selected words")));
        }
    }
}

TEST(MainRoad, AnotherApplicationInFrontHidesTheBarUnlessItIsPinned) {
    Road r;
    BarController& bar = r.m.bar();
    bar.show(QStringLiteral("plain words to read"), {100, 100});
    r.rig.workspace.switchTo(FrontApp{QStringLiteral("org.example.Mail"), 43});
    EXPECT_FALSE(bar.visible());

    bar.show(QStringLiteral("plain words to read"), {100, 100});
    bar.setPinned(true);
    r.rig.workspace.switchTo(FrontApp{QStringLiteral("org.example.Editor"), 42});
    EXPECT_TRUE(bar.visible());
    EXPECT_TRUE(bar.pinned());
}

TEST(MainRoad, ADragOpensTheBarAtThePointerClearOfBoundsThatMeetTheWindow) {
    Road r;
    r.rig.accessibility.frame = QRect(0, 0, 300, 200);
    r.rig.accessibility.bounds = QRect(12, 4, 60, 14);
    r.drag(QStringLiteral("selected words"));
    ASSERT_TRUE(r.shows(QStringLiteral("selected words")));
    EXPECT_EQ(r.m.bar().anchor(), QPointF(80, 10));
    EXPECT_EQ(r.m.bar().selectionRect(), QRectF(12, 4, 60, 14));
    // The probe read the selection and the role where the drag began.
    ASSERT_EQ(r.rig.accessibility.rolePoints.size(), 1u);
    EXPECT_EQ(r.rig.accessibility.rolePoints[0], QPoint(10, 10));

    // Window-relative bounds far from the window are dropped: the bar stands at the pointer.
    r.rig.accessibility.bounds = QRect(1000, 900, 60, 14);
    r.drag(QStringLiteral("other words"));
    ASSERT_TRUE(r.shows(QStringLiteral("other words")));
    EXPECT_FALSE(r.m.bar().selectionRect());
}

TEST(MainRoad, AReadingThatANewerGestureOvertookShowsNothing) {
    Road r;
    r.drag(QStringLiteral("first selection"));
    // Pressed again within the 200 ms wait, released without a drag.
    r.rig.mouse.send(leftDown);
    r.rig.mouse.send(leftUp, 1);
    r.settle();
    EXPECT_FALSE(r.m.bar().state());
}

TEST(MainRoad, AReadingWhoseApplicationChangedIsDropped) {
    Road r;
    r.drag(QStringLiteral("a password maybe"));
    r.rig.workspace.front = FrontApp{QStringLiteral("org.keepassxc.KeePassXC"), 7};
    r.settle();
    EXPECT_FALSE(r.m.bar().state());
    EXPECT_TRUE(r.log(RoadLog::line(RoadLog::appChanged)));
}

TEST(MainRoad, ATerminalIsNeverSentACopy) {
    Road r;
    r.rig.workspace.front = FrontApp{QStringLiteral("xterm"), 9};
    r.drag(std::nullopt);
    r.settle();
    EXPECT_FALSE(r.m.bar().state());
    EXPECT_TRUE(r.log(RoadLog::nothingInTerminal(QStringLiteral("xterm"))));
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
        r.m.bar().hide();
        r.rig.mouse.pressTime = c.pressedAt;
        r.rig.mouse.at = {10, 10};
        r.rig.mouse.send(leftDown);
        r.rig.mouse.at = {80, 10};
        r.rig.mouse.send(leftUp, 1);
        if (c.counts) {
            EXPECT_TRUE(r.shows(QStringLiteral("ls -la")));
        } else {
            r.settle();
            EXPECT_FALSE(r.m.bar().state());
        }
    }
}

TEST(MainRoad, SelectionKeysScheduleOneCheckAndOurOwnKeysPass) {
    Road r;
    r.rig.accessibility.text = QStringLiteral("keyboard words");
    r.rig.accessibility.bounds = QRect(40, 60, 100, 14);
    KeyTap::Press ours{124, "", shift, true};
    EXPECT_FALSE(r.taps.handler(ours));
    r.settle();
    EXPECT_EQ(r.rig.accessibility.textReads, 0);

    KeyTap::Press shiftRight{124, "", shift, false};
    EXPECT_FALSE(r.taps.handler(shiftRight));
    EXPECT_FALSE(r.taps.handler(shiftRight));
    EXPECT_EQ(r.rig.accessibility.textReads, 0); // not before the pause
    ASSERT_TRUE(r.shows(QStringLiteral("keyboard words")));
    EXPECT_EQ(r.rig.accessibility.textReads, 1);
    EXPECT_EQ(r.m.bar().anchor(), QPointF(90, 60));
}

TEST(MainRoad, TheHotKeyShowsTheSelectionEvenWhilePausedButNotInAnExcludedApp) {
    Road r;
    r.rig.accessibility.text = QStringLiteral("hot key words");
    r.m.live().setPausedUntil(r.rig.clock.at + std::chrono::seconds(600));
    r.m->exclude(QStringLiteral("org.example.Editor"));
    r.m.roads().showFromShortcut();
    r.settle();
    EXPECT_FALSE(r.m.bar().state());
    r.m->include(QStringLiteral("org.example.Editor"));
    r.m.roads().showFromShortcut();
    EXPECT_TRUE(r.shows(QStringLiteral("hot key words")));
}

TEST(MainRoad, TheHotKeyTakesPrimaryOnlyFromTheFrontWindowsClientElseItCopies) {
    Road r;
    r.rig.accessibility.primary = QStringLiteral("word from xterm");
    // Another program's old selection: the hot key goes on to the copy fallback.
    r.rig.accessibility.primaryOwnedByFront = false;
    r.m.roads().showFromShortcut();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !r.rig.keys.sent.empty(); }));
    EXPECT_EQ(r.rig.keys.sent.front().macKeyCode, Keystroke::keyC);
    ASSERT_FALSE(r.rig.accessibility.primaryUses.empty());
    EXPECT_EQ(r.rig.accessibility.primaryUses.back().when, PrimaryUse::When::ownedByFront);
    r.settle();
    EXPECT_FALSE(r.m.bar().state()) << "nothing was copied";

    r.rig.keys.sent.clear();
    r.rig.accessibility.primaryOwnedByFront = true;
    r.m.roads().showFromShortcut();
    EXPECT_TRUE(r.shows(QStringLiteral("word from xterm")));
    EXPECT_TRUE(r.rig.keys.sent.empty());
}

} // namespace
