// The first-run window over the real model with the fakes: the bottom bar's table, the
// accessibility step following the bus through the tick, the tick running only while the
// window shows, the Claude step's connection, the tips, the end of the flow, and a golden
// image of every step.
#include <QAbstractButton>
#include <QStackedWidget>

#include <gtest/gtest.h>

#include "Golden.h"
#include "SettingsTestRig.h"
#include "TestSupport.h"
#include "settings/AppearancePage.h"
#include "settings/Kit.h"
#include "settings/OnboardingView.h"
#include "shell/Windows.h"

namespace {

const QString kKey = QStringLiteral("sk-ant-api03-abcdefghijklmnopqrstuvwxyz");

struct OnboardingRig {
    // The permission note reads the session type: an X11 session for every test here.
    EnvVar session{"XDG_SESSION_TYPE", "x11"};
    ModelRig rig;
    TestApp model;
    std::unique_ptr<OnboardingView> view;
    int dones = 0;

    explicit OnboardingRig(AccessibilityBus::State bus = AccessibilityBus::State::off) {
        rig.accessibilityBus.current = bus;
        model = rig.make();
        model->loadSettings();
        view = std::make_unique<OnboardingView>(*model, model.live(), model.commands(), model.bar(),
                                                rig.accessibilityBus, rig.accessibility, [this] { ++dones; });
    }
    OnboardingView& show() {
        view->show();
        (void)QTest::qWaitForWindowExposed(view.get(), 5000);
        settle();
        return *view;
    }
    void settle() {
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
    }
    void step(int n) {
        view->setStep(n);
        settle();
    }
    template <class T> T* find(const QString& name) const { return view->findChild<T*>(name); }
    QAbstractButton* right() const { return find<QAbstractButton>(QStringLiteral("next")); }
    QAbstractButton* back() const { return find<QAbstractButton>(QStringLiteral("back")); }
    // The row of the step shown whose object name is `row`.
    Kit::RowText* row(const QString& row) const {
        auto* shown = find<QStackedWidget>(QStringLiteral("onboardingSteps"))->currentWidget();
        auto* found = shown->findChild<QWidget*>(row);
        return found ? found->findChild<Kit::RowText*>() : nullptr;
    }
    ~OnboardingRig() {
        view.reset();
        model.reset();
    }
};

} // namespace

TEST(Onboarding, TheBottomBarsTable) {
    struct Case {
        int step;
        bool allowed, connected;
        bool back;
        const char* right;
    };
    const Case cases[] = {
        {0, false, false, false, "Next"},
        {0, true, true, false, "Next"},
        {1, false, true, true, "Later"},
        {1, true, false, true, "Next"},
        {2, true, false, true, "Skip"},
        {2, false, true, true, "Next"},
        {3, false, false, true, "Start using Brisel"},
        {7, true, true, true, "Start using Brisel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        const OnboardingView::Buttons b = OnboardingView::buttons(c.step, c.allowed, c.connected);
        EXPECT_EQ(b.back, c.back);
        EXPECT_EQ(b.right, QString::fromLatin1(c.right));
    }
}

TEST(Onboarding, ThePressesWalkTheStepsAndOnlyTheLastEndsTheFlow) {
    OnboardingRig o;
    o.show();
    EXPECT_TRUE(o.back()->isHidden());
    for (int step = 0; step < 3; ++step) {
        EXPECT_EQ(o.view->step(), step);
        o.right()->click();
        o.settle();
    }
    EXPECT_EQ(o.view->step(), 3);
    EXPECT_EQ(o.right()->text(), QStringLiteral("Start using Brisel"));
    EXPECT_EQ(o.dones, 0);
    o.back()->click();
    o.settle();
    EXPECT_EQ(o.view->step(), 2);
    EXPECT_EQ(o.right()->text(), QStringLiteral("Skip"));
    o.right()->click();
    o.settle();
    o.right()->click();
    o.settle();
    EXPECT_EQ(o.dones, 1);
    EXPECT_EQ(o.view->step(), 3);
}

TEST(Onboarding, ThePermissionStepFollowsTheBusAndMovesOnWhenItComesOn) {
    OnboardingRig o;
    o.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return o.view->busState().has_value(); }, 5000));
    o.step(1);
    Kit::RowText* row = o.row(QStringLiteral("accessibilityRow"));
    ASSERT_TRUE(row);
    auto* turnOn = o.find<QAbstractButton>(QStringLiteral("turnOnAccessibility"));
    EXPECT_EQ(row->title(), QStringLiteral("Not turned on yet"));
    EXPECT_FALSE(turnOn->isHidden());
    EXPECT_EQ(o.right()->text(), QStringLiteral("Later"));
    Golden::expectMatches(o.view->grab().toImage(), QStringLiteral("onboarding/permission-off"));

    // Still off: the tick leaves the step alone.
    o.view->tick();
    o.settle();
    EXPECT_EQ(o.view->step(), 1);

    // Turned on elsewhere (the desktop's settings): the next tick moves on.
    o.rig.accessibilityBus.current = AccessibilityBus::State::on;
    o.view->tick();
    o.settle();
    EXPECT_EQ(o.view->step(), 2);

    // Back on the step, it shows the state and waits for the user.
    o.step(1);
    EXPECT_EQ(row->title(), QStringLiteral("Turned on ✓"));
    EXPECT_EQ(row->subtitleLabel()->text(), QStringLiteral("You are all set."));
    EXPECT_TRUE(turnOn->isHidden());
    EXPECT_EQ(o.right()->text(), QStringLiteral("Next"));
    Golden::expectMatches(o.view->grab().toImage(), QStringLiteral("onboarding/permission-on"));
    o.view->tick();
    o.settle();
    EXPECT_EQ(o.view->step(), 1);
}

TEST(Onboarding, TurningTheBusOnFromTheStepMovesOnAndAFailureSaysWhy) {
    OnboardingRig o;
    o.show();
    o.step(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return o.view->busState().has_value(); }, 5000));
    auto* turnOn = o.find<QAbstractButton>(QStringLiteral("turnOnAccessibility"));
    o.rig.accessibilityBus.failure = QStringLiteral("The accessibility bus did not answer.");
    turnOn->click();
    o.settle();
    EXPECT_EQ(o.row(QStringLiteral("accessibilityRow"))->warningLabel()->text(),
              QStringLiteral("The accessibility bus did not answer."));
    EXPECT_EQ(o.view->step(), 1);

    o.rig.accessibilityBus.failure.reset();
    turnOn->click();
    o.settle();
    EXPECT_EQ(o.rig.accessibilityBus.turnOns, 2);
    EXPECT_EQ(o.view->step(), 2);
}

TEST(Onboarding, OpenedWithTheBusOnOrTurnedOnOnAnotherStepNothingMoves) {
    {
        OnboardingRig o(AccessibilityBus::State::on);
        o.show();
        o.step(1);
        ASSERT_TRUE(QTest::qWaitFor([&] { return o.view->busState().has_value(); }, 5000));
        o.view->tick();
        o.settle();
        EXPECT_EQ(o.view->step(), 1);
        EXPECT_EQ(o.right()->text(), QStringLiteral("Next"));
    }
    OnboardingRig o;
    o.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return o.view->busState().has_value(); }, 5000));
    o.rig.accessibilityBus.current = AccessibilityBus::State::on;
    o.view->tick();
    o.settle();
    EXPECT_EQ(o.view->step(), 0);
    // A display without the input extensions: the bus cannot help, so no switch.
    o.rig.accessibility.trust = false;
    o.step(1);
    o.view->tick();
    o.settle();
    EXPECT_EQ(o.view->step(), 1);
    EXPECT_EQ(o.row(QStringLiteral("accessibilityRow"))->title(), QStringLiteral("Not turned on yet"));
    EXPECT_TRUE(o.find<QWidget>(QStringLiteral("turnOnAccessibility"))->isHidden());
    EXPECT_TRUE(
        o.row(QStringLiteral("accessibilityRow"))->subtitleLabel()->text().contains(QStringLiteral("XTest")));
}

TEST(Onboarding, TheTickRunsOnlyWhileTheWindowShowsAndReadsOnlyWhetherAKeyExists) {
    OnboardingRig o;
    EXPECT_FALSE(o.view->ticking());
    o.show();
    EXPECT_TRUE(o.view->ticking());
    const int queries = o.rig.accessibilityBus.queries;
    const int reads = o.rig.secrets.reads;
    const int searches = o.rig.secrets.searches;
    ASSERT_TRUE(QTest::qWaitFor([&] { return o.rig.accessibilityBus.queries >= queries + 2; }, 5000));
    EXPECT_EQ(o.rig.secrets.reads, reads);
    EXPECT_GT(o.rig.secrets.searches, searches);

    o.view->close();
    o.settle();
    EXPECT_FALSE(o.view->ticking());
    const int closed = o.rig.accessibilityBus.queries;
    QTest::qWait(OnboardingView::kTickMs * 2 + 200);
    EXPECT_EQ(o.rig.accessibilityBus.queries, closed);
}

TEST(Onboarding, TheClaudeStepCountsASignInOnlyWhenKnownAndAPastedKeyConnects) {
    OnboardingRig o;
    o.rig.claude.signedInAnswer = std::nullopt;
    o.show();
    o.step(2);
    auto* signIn = o.find<QAbstractButton>(QStringLiteral("signIn"));
    auto* paste = o.find<QAbstractButton>(QStringLiteral("pasteKey"));
    EXPECT_FALSE(signIn->isHidden());
    EXPECT_EQ(o.right()->text(), QStringLiteral("Skip"));
    EXPECT_EQ(paste->text(), QStringLiteral("Paste key"));
    EXPECT_EQ(o.row(QStringLiteral("row-apiKey"))->subtitleLabel()->text(),
              QStringLiteral("Copy a key from https://console.anthropic.com, then paste it."));
    Golden::expectMatches(o.view->grab().toImage(), QStringLiteral("onboarding/claude"));

    // Not a key: the row says so and the flow stays unconnected.
    o.rig.pasteboard.own({PasteItem{{{QStringLiteral("text/plain"), QByteArray("hello")}}, {}}});
    paste->click();
    o.settle();
    EXPECT_TRUE(o.row(QStringLiteral("row-apiKey"))
                    ->subtitleLabel()
                    ->text()
                    .startsWith(QStringLiteral("Copy your key")));
    EXPECT_EQ(o.right()->text(), QStringLiteral("Skip"));

    o.rig.pasteboard.own({PasteItem{{{QStringLiteral("text/plain"), kKey.toUtf8()}}, {}}});
    paste->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return o.model.live().hasAPIKey(); }, 5000));
    o.settle();
    EXPECT_EQ(o.row(QStringLiteral("row-apiKey"))->subtitleLabel()->text(),
              QStringLiteral("Key saved in your keyring ✓"));
    EXPECT_EQ(paste->text(), QStringLiteral("Replace"));
    EXPECT_EQ(o.right()->text(), QStringLiteral("Next"));

    // Signed in: no "Sign in" any more, whatever the key.
    o.rig.claude.signedInAnswer = true;
    o.find<QAbstractButton>(QStringLiteral("checkAgain"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return o.model.live().claudeSignedIn() == true; }, 5000));
    o.settle();
    EXPECT_TRUE(signIn->isHidden());
    EXPECT_EQ(o.row(QStringLiteral("row-signIn"))->subtitleLabel()->text(),
              QStringLiteral("Signed in ✓ (uses your Claude plan)"));
}

TEST(Onboarding, ASignInThatCannotStartSaysSo) {
    OnboardingRig o;
    o.rig.claude.signedInAnswer = false;
    o.rig.claude.loginStarts = false;
    o.show();
    o.step(2);
    o.find<QAbstractButton>(QStringLiteral("signIn"))->click();
    o.settle();
    EXPECT_EQ(
        o.row(QStringLiteral("row-signIn"))->subtitleLabel()->text(),
        QStringLiteral("Could not start Claude's sign-in. Claude Code was not found on this computer."));
    EXPECT_EQ(o.right()->text(), QStringLiteral("Skip"));
    // The log gives the reason too, as a warning.
    const auto& lines = o.rig.log.warnings;
    EXPECT_NE(
        std::find(
            lines.begin(), lines.end(),
            QStringLiteral(
                "Brisel: Could not start Claude's sign-in. Claude Code was not found on this computer.")),
        lines.end());
    o.view->grab().save(QStringLiteral("/tmp/brisel-onboarding-signin.png"));
}

TEST(Onboarding, TheWelcomeAndTryStepsWithTheRecordedShortcut) {
    OnboardingRig o;
    o.show();
    Golden::expectMatches(o.view->grab().toImage(), QStringLiteral("onboarding/welcome"));
    o.model->setShortcut(Shortcut{40, 6144, "⌃⌥K"});
    o.step(3);
    auto* tip = o.find<Kit::RowText>(QStringLiteral("shortcutTip"));
    ASSERT_TRUE(tip);
    EXPECT_EQ(tip->subtitleLabel()->text(),
              QStringLiteral("Ctrl+Alt+K shows the bar in apps that do not report their selection."));
    auto* preview = o.find<BarPreview>(QStringLiteral("barPreview"));
    ASSERT_TRUE(preview);
    EXPECT_GE(preview->builds(), 1);
    Golden::expectMatches(o.view->grab().toImage(), QStringLiteral("onboarding/try"));
}

TEST(Onboarding, EveryShowingStartsAtTheFirstStepAndCountsTheFirstRunDone) {
    ModelRig rig;
    const auto model = rig.make();
    model->loadSettings();
    ASSERT_FALSE(model->onboarded());
    Windows windows(Windows::contextOf(model.app()));
    windows.showOnboarding();
    EXPECT_TRUE(model->onboarded());
    EXPECT_TRUE(rig.reread().boolean(QStringLiteral("onboarded")).value_or(false));
    auto* view = qobject_cast<OnboardingView*>(windows.onboarding());
    ASSERT_TRUE(view);
    EXPECT_EQ(view->windowTitle(), QStringLiteral("Welcome to Brisel"));
    view->setStep(3);
    QCoreApplication::processEvents();
    // "Start using Brisel" hides the window, which stays for the next showing.
    view->findChild<QAbstractButton*>(QStringLiteral("next"))->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(view->isVisible());
    windows.showOnboarding();
    EXPECT_EQ(windows.onboarding(), view);
    EXPECT_EQ(view->step(), 0);
    EXPECT_TRUE(view->isVisible());
}
