// The main road headless: the application's start, the bar controller's show/hide and its
// generation and the key grabs, over the fakes. The roads themselves: RoadsTest.cpp.
#include <gtest/gtest.h>

#include "ModelFakes.h"
#include "bar/BarView.h"
#include "base/Version.h"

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
        Services s = rig.platform();
        s.keyTaps = &taps;
        m = TestApp(s);
        m.start();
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
    // The start line names the version and the process.
    EXPECT_EQ(std::count(r.rig.log.lines.begin(), r.rig.log.lines.end(),
                         QStringLiteral("Brisel: started, Accessibility on (version %1, process %2)")
                             .arg(Version::current())
                             .arg(QCoreApplication::applicationPid())),
              1);
}

TEST(MainRoad, ShowStartsAFreshBarAndAnotherTextOrAHideAdvancesTheGeneration) {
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
    // The kind's name, never the text, at debug.
    EXPECT_EQ(r.rig.log.debugs.back(), QStringLiteral("Brisel: bar shown for a selection of kind email"));
    EXPECT_EQ(bar.state()->appID, QStringLiteral("org.example.Editor"));
    EXPECT_TRUE(bar.state()->results.empty());
    EXPECT_FALSE(bar.state()->note);
    EXPECT_EQ(bar.state()->open, BarState::Sub::none);
    EXPECT_FALSE(bar.focus());
    EXPECT_FALSE(bar.pinned());
    EXPECT_TRUE(bar.askText().isEmpty());
    // The request in flight stays; the generation keeps another text's answer out.
    EXPECT_TRUE(bar.aiRequest());
    EXPECT_FALSE(bar.selectionRect());
    EXPECT_TRUE(bar.panel().isVisible());

    // The same text again: a fresh bar of the same generation.
    bar.toggle(BarState::Sub::more);
    bar.show(QStringLiteral("someone@example.com"), {200, 50});
    EXPECT_EQ(bar.generation(), before + 1);
    EXPECT_EQ(bar.state()->open, BarState::Sub::none);

    bar.hide();
    EXPECT_EQ(bar.generation(), before + 2);
    EXPECT_FALSE(bar.state());
    EXPECT_FALSE(bar.aiRequest());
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

} // namespace
