// The request for the desktop's accessibility: asked as a notification, switched on only by
// the press of its button, taken back once the bus is on.
#include <gtest/gtest.h>

#include "PlatformFakes.h"
#include "desktop/AccessRequest.h"

using State = AccessibilityBus::State;

TEST(AccessRequest, AsksWithAButtonAndOnlyThePressTurnsTheBusOn) {
    struct Case {
        const char* name;
        State bus;
        std::optional<QString> failure; // turning on fails so
        bool asked;
        std::vector<QString> log;
    };
    const std::vector<Case> cases = {
        {"off: asked, the press turns it on", State::off, std::nullopt, true, {}},
        {"unknown: asked all the same", State::unknown, std::nullopt, true, {}},
        {"on already: nothing to ask", State::on, std::nullopt, false, {}},
        {"the press fails: said in the log and a notification",
         State::off,
         QStringLiteral("The accessibility bus did not answer."),
         true,
         {QStringLiteral("Brisel: The accessibility bus did not answer.")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeAccessibilityBus bus;
        bus.current = c.bus;
        bus.failure = c.failure;
        FakeNotifier notifier;
        FakeLog log;
        AccessRequest request(bus, notifier, log);
        request.ask();
        EXPECT_EQ(bus.turnOns, 0);
        ASSERT_EQ(notifier.asked.size(), c.asked ? 1u : 0u);
        if (!c.asked) continue;
        const Notifier::Ask& a = notifier.asked[0];
        EXPECT_EQ(a.button, QStringLiteral("Turn On"));
        EXPECT_EQ(a.title, QStringLiteral("Brisel needs accessibility turned on"));
        // A server without buttons is told where the switch is instead.
        EXPECT_TRUE(a.bodyAlone.contains(QStringLiteral("tray menu")));
        ASSERT_TRUE(notifier.press(AccessRequest::kTag));
        EXPECT_EQ(bus.turnOns, 1);
        EXPECT_EQ(bus.switchedOn(), !c.failure);
        EXPECT_EQ(log.lines, c.log);
        EXPECT_EQ(notifier.shown.size(), c.failure ? 1u : 0u);
    }
}

TEST(AccessRequest, AskingAgainReplacesItAndTheBusComingOnTakesItBack) {
    FakeAccessibilityBus bus;
    FakeNotifier notifier;
    FakeLog log;
    AccessRequest request(bus, notifier, log);
    request.ask();
    request.ask();
    EXPECT_EQ(notifier.asked.size(), 2u);
    EXPECT_EQ(notifier.open.size(), 1u);
    // Switched on elsewhere (the Permissions page, another program): the question goes.
    bus.set(State::on);
    EXPECT_TRUE(notifier.open.empty());
    EXPECT_EQ(notifier.withdrawn, 1);
    EXPECT_EQ(bus.turnOns, 0);
    // Off again later: the next ask shows it again.
    bus.set(State::off);
    request.ask();
    EXPECT_EQ(notifier.open.size(), 1u);
}
