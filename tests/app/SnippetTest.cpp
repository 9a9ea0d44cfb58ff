// Snippet expansion over the fakes, fed by the selection roads' key route: the buffer, its
// gates, the deletion and the paste in one clipboard turn, and the races around a typed
// trigger.
#include <gtest/gtest.h>

#include "RoadsRig.h"
#include "text/Text.h"

namespace {

using Sent = FakeKeystroke::Sent;

struct Typing {
    RoadsRig rig;
    // The model.
    BriselModel* m = nullptr;
    Typing() {
        // The fakes take keys at once: the waits around the deletion need not be the
        // application's.
        rig.snippetTimings = {std::chrono::milliseconds(1), std::chrono::milliseconds(1)};
        m = rig.start();
        m->setSnippets({Snippet(";shrug", "¯\\_(ツ)_/¯"), Snippet(";sig", "Best,{cursor} Ann"),
                        Snippet(";clip", "[{clipboard}]")});
    }
    void type(std::string_view text) {
        for (const std::string& c : Text::characters(text))
            rig.keyTaps.press({-1, c, 0});
    }
    bool press(int64_t code, std::string characters = {}, Mods mods = 0) {
        return rig.keyTaps.press({code, std::move(characters), mods});
    }
    // The text pasted by the expansion, once it is in.
    std::optional<QString> pasted() {
        if (!QTest::qWaitFor([&] { return !rig.pasteboard.writes.empty(); }, 2000)) return std::nullopt;
        const std::optional<QByteArray> text =
            rig.pasteboard.writes.front().front().data(QStringLiteral("text/plain"));
        if (!text) return std::nullopt;
        return QString::fromUtf8(*text);
    }
    bool nothingHappens() {
        // Far past the shortened waits and the clipboard's turn.
        QTest::qWait(60);
        return rig.keys.sent.empty() && rig.pasteboard.writes.empty();
    }
};

} // namespace

TEST(Snippets, ATypedTriggerIsDeletedThenItsTextPastedInOneTurn) {
    Typing t;
    t.m->setSounds(true);
    t.type("x;shrug");
    ASSERT_EQ(t.pasted(), QStringLiteral("¯\\_(ツ)_/¯"));
    ASSERT_GE(t.rig.keys.sent.size(), 2u);
    EXPECT_EQ(t.rig.keys.sent[0], (Sent{Sent::Op::repeat, Keystroke::keyDelete, 6}));
    EXPECT_EQ(t.rig.keys.sent[1], (Sent{Sent::Op::command, Keystroke::keyV, 1}));
    EXPECT_EQ(t.rig.snippets->typed(), "");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !t.rig.sounds.played.empty(); }, 2000));
    // Nothing typed reaches the log.
    for (const QString& line : t.rig.log.lines)
        EXPECT_FALSE(line.contains(QStringLiteral("shrug")));
}

TEST(Snippets, TheCursorMarkStepsBackAndTheClipboardIsReadOnlyWhenAsked) {
    Typing t;
    t.type(";sig");
    ASSERT_EQ(t.pasted(), QStringLiteral("Best, Ann"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return t.rig.keys.sent.size() == 3; }, 2000));
    EXPECT_EQ(t.rig.keys.sent.back(), (Sent{Sent::Op::repeat, Keystroke::keyLeft, 4}));
    EXPECT_EQ(t.rig.pasteboard.textReads, 0);

    Typing c;
    PasteItem copied;
    copied.entries.emplace_back(QStringLiteral("text/plain"), QByteArray("copied"));
    c.rig.pasteboard.own({copied});
    c.type(";clip");
    EXPECT_EQ(c.pasted(), QStringLiteral("[copied]"));
}

TEST(Snippets, TheBufferBreaksWhereTheCaretMayHaveMoved) {
    struct Case {
        const char* what;
        std::function<void(Typing&)> between;
        bool expands;
    };
    const std::vector<Case> cases = {
        {"Backspace then the last character again",
         [](Typing& t) {
             t.type("ux");
             t.press(51);
             t.type("g");
         },
         true},
        {"an arrow", [](Typing& t) { t.press(123); }, false},
        {"Home", [](Typing& t) { t.press(115); }, false},
        {"forward Delete", [](Typing& t) { t.press(117); }, false},
        {"a Ctrl chord", [](Typing& t) { t.press(8, "c", ctrl); }, false},
        {"Shift alone", [](Typing& t) { t.press(56, "", shift); }, true},
        {"a mouse press",
         [](Typing& t) {
             t.rig.mouse.send(leftDown);
             t.rig.mouse.send(leftUp, 1);
         },
         false},
        {"another window",
         [](Typing& t) {
             t.rig.focus.moveTo({2, QStringLiteral("org.example.Other"), 7});
         },
         false},
    };
    for (const Case& c : cases) {
        Typing t;
        t.type(";shr");
        c.between(t);
        if (c.what != std::string("Backspace then the last character again")) t.type("ug");
        if (c.expands)
            EXPECT_TRUE(t.pasted().has_value()) << c.what;
        else
            EXPECT_TRUE(t.nothingHappens()) << c.what;
    }
}

TEST(Snippets, NoTrackingWhereTypingMustNotBeWatched) {
    const std::vector<std::pair<const char*, std::function<void(Typing&)>>> gates = {
        {"a password field", [](Typing& t) { t.rig.focus.password = true; }},
        {"a locked screen", [](Typing& t) { t.rig.focus.locked = true; }},
        {"our own window", [](Typing& t) { t.rig.focus.window.ours = true; }},
        {"an excluded application", [](Typing& t) { t.m->setExcludedApps({t.rig.focus.window.appId}); }},
        {"paused",
         [](Typing& t) { t.rig.live->setPausedUntil(t.rig.clock.now() + std::chrono::minutes(1)); }},
        {"snippets off", [](Typing& t) { t.m->setSnippetsOn(false); }},
        {"the bar's ask field or clipboard panel", [](Typing& t) { t.rig.bar.takesTyping = true; }},
    };
    for (const auto& [what, gate] : gates) {
        Typing t;
        gate(t);
        t.type("x;shrug");
        EXPECT_TRUE(t.nothingHappens()) << what;
        EXPECT_EQ(t.rig.snippets->typed(), "") << what;
    }
}

// Snippets never leave the machine: an application that AI is off for still gets them.
TEST(Snippets, ExpandInAnApplicationAIIsOffFor) {
    Typing t;
    t.m->setAiBlockedApps({t.rig.focus.window.appId});
    t.type("x;shrug");
    EXPECT_EQ(t.pasted(), QStringLiteral("¯\\_(ツ)_/¯"));
}

TEST(Snippets, AKeyOrAWindowChangeBeforeTheDeletionCancelsTheExpansion) {
    Typing key;
    key.type(";shrug");
    key.type("!");
    EXPECT_TRUE(key.nothingHappens());

    Typing window;
    window.type(";shrug");
    window.rig.focus.window.window = 99; // no notice yet: the check at the deletion sees it
    EXPECT_TRUE(window.nothingHappens());
}

// Saving the count writes the settings file, which can take hundreds of milliseconds on a
// busy disk: the deletion and the paste never wait for it, and a cancelled expansion
// still counts.
TEST(Snippets, TheUseIsSavedOnlyOnceTheExpansionIsOver) {
    Typing t;
    t.type(";shrug");
    ASSERT_TRUE(t.pasted());
    EXPECT_TRUE(t.m->usage().days.empty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return t.m->usage().days.size() == 1; }, 2000));

    Typing cancelled;
    cancelled.type(";shrug");
    cancelled.type("!");
    EXPECT_TRUE(QTest::qWaitFor([&] { return cancelled.m->usage().days.size() == 1; }, 2000));
    EXPECT_TRUE(cancelled.rig.pasteboard.writes.empty());
}

TEST(Snippets, TheMatchedSnippetIsKeptEvenWhenTheListChangesMidExpansion) {
    Typing t;
    t.type(";shrug");
    t.m->setSnippets({Snippet(";shrug", "changed")});
    EXPECT_EQ(t.pasted(), QStringLiteral("¯\\_(ツ)_/¯"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return t.m->usage().days.size() == 1; }, 2000));
}
