/*
 * Runs custom actions against a bar whose Claude calls are recorded and stay open until a test
 * answers them with settle(index, answer), so a test can change the bar, the focus or the
 * clipboard in between. An action passes the selection through its prompt and then its steps, each
 * working on the output of the one before, and ends by showing, copying or replacing. Notes and
 * results are read from the bar, and effects outside it from the recorded clipboard writes and key
 * strokes. Copying and pasting finish later through the event loop, which is why those checks
 * wait.
 */
#include <gtest/gtest.h>

#include <QtCore/qtestsupport_core.h>

#include "ScriptedClaude.h"

namespace {

const QString kText = QStringLiteral("give me the file");

// The explicit std::string makes the answer a successful one; failures are passed to settle() as
// AI::Failure values instead.
AI::Answer ok(const char* text) {
    return AI::Answer(std::string(text));
}

// A paste shows itself as a V key stroke among the keys sent. It does not tell who pasted, so the
// test with an earlier paste counts the key strokes instead.
bool pasted(const ModelRig& rig) {
    for (const auto& sent : rig.keys.sent)
        if (sent.macKeyCode == Keystroke::keyV) return true;
    return false;
}

} // namespace

// The prompt is step 1, upper step 2 and aiShorter step 3. fooBar names no action and is left out
// of the count, hence "of 3". The two AI steps use different models: writeModel for the prompt,
// quickModel for aiShorter.
TEST(Chains, StepsRunInOrderWithTheirNotesAndModels) {
    ScriptedRig r;
    r.rig.store.setText("writeModel", "gpt-9"); // names no model: the prompt step uses opus
    r.rig.store.setText("quickModel", "sonnet");
    r.show(kText);
    // Puts an old row on the bar, so that the empty results below show the chain clearing it and
    // not just a bar that had none.
    r.bar().showResults({{QStringLiteral("Result"), QStringLiteral("42")}}, std::nullopt);
    const CustomAction polite("Make it polite", "Make it polite.", {"upper", "fooBar", "aiShorter"});
    r.bar().runs().runCustom(polite);
    EXPECT_TRUE(r.state().results.empty());
    EXPECT_EQ(r.state().note, "Make it polite: step 1 of 3, Make it polite.\u2026");
    EXPECT_EQ(r.model->lastAI(), QStringLiteral("custom:") + QString::fromStdString(polite.id));
    EXPECT_EQ(r.model->usage().top(5, r.rig.clock.now()).at(0).action, "custom");
    ASSERT_EQ(r.claude.calls.size(), 1u);
    EXPECT_EQ(r.claude.calls[0]->task, AI::task("Make it polite."));
    EXPECT_EQ(r.claude.calls[0]->text, kText.toStdString());
    EXPECT_TRUE(r.claude.calls[0]->keepEdges);
    EXPECT_FALSE(r.claude.calls[0]->partial) << "chains do not stream";
    EXPECT_EQ(r.claude.calls[0]->model, Model(Model::opus));

    r.claude.settle(0, ok("please give me the file"));
    // The local step ran at once; the AI step works on its output with the quick model.
    EXPECT_EQ(r.state().note, "Make it polite: step 3 of 3, Shorter\u2026");
    ASSERT_EQ(r.claude.calls.size(), 2u);
    EXPECT_EQ(r.claude.calls[1]->text, "PLEASE GIVE ME THE FILE");
    EXPECT_EQ(r.claude.calls[1]->task, *AI::task(Action::aiShorter, "English", r.rig.clock.now()));
    EXPECT_EQ(r.claude.calls[1]->model, Model(Model::sonnet));

    r.claude.settle(1, ok("THE FILE, PLEASE"));
    // The row's diff base is the original selection, not the upper-case text handed to the last
    // step, so a diff covers the whole chain.
    EXPECT_EQ(r.state().results, (std::vector<ResultRow>{{"Make it polite", "THE FILE, PLEASE", true, true,
                                                          RowKind{}, std::nullopt, kText}}));
    EXPECT_FALSE(r.state().note);
}

// Covers the actions that need no chain of Claude calls. A prompt of blanks and tabs counts as no
// prompt, and with no steps either, the finish is applied to the selection itself.
TEST(Chains, WhatEachShapeOfActionDoes) {
    struct Case {
        const char* name;
        CustomAction action;
        std::vector<ResultRow> rows;
        std::optional<QString> note;
    } cases[] = {
        {"only a local step still shows its diff base",
         CustomAction("Loud", "  \t ", {"upper"}),
         {{"Loud", "GIVE ME THE FILE", true, true, RowKind{}, std::nullopt, kText}},
         std::nullopt},
        {"nothing at all copies the selection",
         CustomAction("Keep", "", {}, CustomAction::Finish::copy),
         {},
         QStringLiteral("Keep: copied.")},
        {"a copy of an edited text",
         CustomAction("Shout", "", {"upper"}, CustomAction::Finish::copy),
         {},
         QStringLiteral("Shout: copied.")},
    };
    for (const auto& c : cases) {
        ScriptedRig r;
        r.show(kText);
        r.bar().runs().runCustom(c.action);
        // Waits for note and rows together, since a copy reports only once the clipboard has been
        // written.
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return r.state().note == c.note && r.state().results == c.rows; }, 3000))
            << c.name << ": " << r.state().note.value_or("(no note)").toStdString();
        EXPECT_TRUE(r.claude.calls.empty()) << c.name;
    }

    ScriptedRig r;
    r.rig.store.setBool("sounds", true);
    r.show(kText);
    r.bar().runs().runCustom(CustomAction("Shout", "", {"upper"}, CustomAction::Finish::copy));
    ASSERT_TRUE(QTest::qWaitFor([&] { return r.state().note == "Shout: copied."; }, 3000));
    EXPECT_EQ(r.rig.pasteboard.text(), "GIVE ME THE FILE");
    EXPECT_EQ(r.rig.sounds.played.size(), 1u);
    EXPECT_TRUE(r.bar().state()) << "a copy keeps the bar";

    // A prompt alone with the finish show is one question about the selection.
    r.bar().runs().runCustom(CustomAction("Polite", "Be polite."));
    EXPECT_EQ(r.state().note, "Asking Claude\u2026");
    ASSERT_EQ(r.claude.calls.size(), 1u);
    EXPECT_TRUE(r.claude.calls[0]->partial);
    // The answer equals the selection, which gives the note about no changes while the row still
    // appears. Unlike a chain, this single question streams, as the partial callback above shows.
    r.claude.settle(0, ok("give me the file"));
    EXPECT_EQ(r.state().note, "No changes needed.");
    EXPECT_EQ(r.state().results.at(0).label, "Polite");
}

// The note starts with the failed step's label, not with the action's name Tidy, so the user can
// tell which step stopped.
TEST(Chains, AFailedStepEndsTheChainWithItsNote) {
    ScriptedRig r;
    r.show(kText);
    r.bar().runs().runCustom(CustomAction("Tidy", "", {"aiShorter", "aiFix"}));
    r.claude.settle(0, AI::Failure::cutOff());
    EXPECT_EQ(r.state().note, "Shorter: The reply was cut off.");
    EXPECT_TRUE(r.state().results.empty());
    EXPECT_EQ(r.claude.calls.size(), 1u) << "later steps are skipped";
}

// The answer arrives after the bar has moved on. The chain must then neither write a note into the
// newer state nor touch the clipboard or the keyboard, whether it succeeded or failed.
TEST(Chains, AChainWhoseBarMovedOnLeavesNoTrace) {
    const CustomAction copy("Tidy", "", {"aiShorter"}, CustomAction::Finish::copy);
    const CustomAction replace("Tidy", "", {"aiShorter"}, CustomAction::Finish::replace);
    struct Case {
        const char* name;
        CustomAction action;
        std::function<void(ScriptedRig&)> meanwhile;
        AI::Answer answer;
    } cases[] = {
        {"hidden, then a copy answer", copy, [](ScriptedRig& r) { r.bar().hide(); }, ok("Short")},
        {"hidden, then a replace answer", replace, [](ScriptedRig& r) { r.bar().hide(); }, ok("Short")},
        {"hidden, then a failure; the next bar stays clean", copy,
         [](ScriptedRig& r) {
             r.bar().hide();
             r.show(kText);
         },
         AI::Failure::refused()},
        {"another selection", replace, [](ScriptedRig& r) { r.show(QStringLiteral("other words")); },
         ok("Short")},
        {"another run on the same bar", copy,
         [](ScriptedRig& r) { r.bar().runs().runAI(Action::aiFix, kText); }, AI::Failure::refused()},
        {"results shown meanwhile", replace,
         [](ScriptedRig& r) { r.bar().showResults({}, QStringLiteral("Finding it\u2026")); }, ok("Short")},
    };
    for (const auto& c : cases) {
        ScriptedRig r;
        r.rig.pasteboard.items = {};
        r.show(kText);
        r.bar().runs().runCustom(c.action);
        c.meanwhile(r);
        // Taken after the change but before the answer, so any difference found later comes from
        // the late answer.
        const auto before = r.bar().state();
        r.claude.settle(0, c.answer);
        // Copies and pastes run through the event loop, so without this pause the checks for their
        // absence would pass too early.
        QTest::qWait(20);
        if (before)
            EXPECT_EQ(r.bar().state()->note, before->note) << c.name;
        else
            EXPECT_FALSE(r.bar().state()) << c.name;
        EXPECT_TRUE(r.rig.pasteboard.writes.empty()) << c.name;
        EXPECT_FALSE(pasted(r.rig)) << c.name;
    }
}

// Three timings of the same replace. The window is checked when the paste gets its turn, and if it
// is no longer in front, the text is offered as a row with a note, so the answer is not lost.
TEST(Chains, AReplacePastesOnlyIntoTheWindowTheTextCameFrom) {
    const CustomAction tidy("Tidy", "", {"aiShorter"}, CustomAction::Finish::replace);
    const ResultRow row{"Tidy", "Short", true, true, RowKind{}, std::nullopt, kText};
    const QString note = QStringLiteral("Tidy: not replaced, the window it came from is no longer in front.");
    const FocusWindow other{2, QStringLiteral("org.gnome.Nautilus"), 200, false};

    // Still in front: the bar hides, the text is pasted, undo is offered.
    {
        ScriptedRig r;
        r.rig.store.setBool("sounds", true);
        r.show(kText);
        r.bar().runs().runCustom(tidy);
        r.claude.settle(0, ok("Short"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return pasted(r.rig); }, 3000));
        EXPECT_FALSE(r.bar().state());
        EXPECT_EQ(r.rig.pasteboard.writes.at(0).at(0).entries.at(0).second, "Short");
        EXPECT_TRUE(QTest::qWaitFor([&] { return r.rig.sounds.played.size() == 1; }, 3000));
    }
    // Another window came to the front while Claude answered.
    {
        ScriptedRig r;
        r.show(kText);
        r.bar().runs().runCustom(tidy);
        r.rig.focus.moveTo(other);
        r.claude.settle(0, ok("Short"));
        EXPECT_EQ(r.state().results, std::vector<ResultRow>{row});
        EXPECT_EQ(r.state().note, note);
        EXPECT_FALSE(pasted(r.rig));
    }
    // ... or while the paste waited for its turn behind another borrow of the clipboard.
    {
        ScriptedRig r;
        r.rig.pasteboard.items = {PasteItem{{{QStringLiteral("text/plain"), "user's"}}}};
        r.show(kText);
        r.bar().runs().runCustom(tidy);
        bool borrowed = false;
        // The coroutine starts running as soon as it is called, so it holds the clipboard before
        // the chain asks for it. It refers to local variables and to this lambda, so the block
        // must not end before borrowed is true; the wait below ensures that.
        auto borrow = [&]() -> QCoro::Task<> {
            co_await r.rig.clipboard.insert(QStringLiteral("earlier paste"));
            borrowed = true;
        };
        borrow();
        r.claude.settle(0, ok("Short"));
        EXPECT_TRUE(r.bar().state()) << "the bar stays until the paste's turn";
        // Moves the focus after the answer but before the queued paste runs. A check made only
        // when the answer came would paste into the wrong window here.
        r.rig.focus.moveTo(other);
        ASSERT_TRUE(QTest::qWaitFor([&] { return borrowed && r.state().note == note; }, 5000));
        EXPECT_EQ(r.state().results, std::vector<ResultRow>{row});
        EXPECT_EQ(r.rig.keys.sent.size(), 1u) << "only the earlier paste was sent";
    }
}

// Inserting text borrows the clipboard and afterwards puts "user's" back. A copy made during the
// borrow would be lost to that restore, so it has to queue behind it.
TEST(Chains, ACopyWaitsForABorrowThatRestoresTheClipboard) {
    ScriptedRig r;
    r.rig.pasteboard.items = {PasteItem{{{QStringLiteral("text/plain"), "user's"}}}};
    r.show(kText);
    bool borrowed = false;
    auto borrow = [&]() -> QCoro::Task<> {
        co_await r.rig.clipboard.insert(QStringLiteral("earlier paste"));
        borrowed = true;
    };
    borrow();
    r.bar().runs().runCustom(CustomAction("Shout", "", {"upper"}, CustomAction::Finish::copy));
    ASSERT_TRUE(QTest::qWaitFor([&] { return r.state().note == "Shout: copied."; }, 5000));
    EXPECT_TRUE(borrowed);
    EXPECT_EQ(r.state().note, "Shout: copied.");
    EXPECT_EQ(r.rig.pasteboard.text(), "GIVE ME THE FILE") << "the restore overwrote the copy";
}

// The block applies to the action as a whole, even though upper would run locally without Claude.
// A refused run must also leave no usage count and no last choice.
TEST(Chains, AnExcludedApplicationRunsNothing) {
    ScriptedRig r;
    r.model->setAiBlockedApps({QStringLiteral("org.keepassxc.KeePassXC")});
    r.show(kText, QStringLiteral("org.keepassxc.KeePassXC"));
    r.bar().runs().runCustom(CustomAction("Shout", "", {"upper"}, CustomAction::Finish::copy));
    EXPECT_EQ(r.state().note,
              QStringLiteral("AI is off for this app (Settings \u2192 Claude \u2192 Privacy)."));
    EXPECT_TRUE(r.model->usage().top(5, r.rig.clock.now()).empty());
    EXPECT_FALSE(r.model->lastAI());
    r.bar().hide();
    // With the bar hidden there is no selection to work on, so the same action must not write to
    // the clipboard either.
    r.bar().runs().runCustom(CustomAction("Shout", "", {"upper"}, CustomAction::Finish::copy));
    EXPECT_TRUE(r.rig.pasteboard.writes.empty());
}

// The open diff belongs to the answer it was opened for. aiFix opens it, and a following chain has
// to close it even though its own row could show one.
TEST(Chains, AChainAfterAFixOpensWithoutTheFixsDiff) {
    ScriptedRig r;
    const QString typo = QStringLiteral("Their is two new mockups for you to review.");
    r.show(typo);
    r.bar().runs().runAI(Action::aiFix, typo);
    r.claude.settle(0, ok("There are two new mockups for you to review."));
    ASSERT_TRUE(r.state().showDiff);
    // Its row keeps a diff base, but the view starts clean as every new answer does.
    r.bar().runs().runCustom(CustomAction("Loud", "  \t ", {"upper"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !r.state().results.empty(); }, 3000));
    EXPECT_TRUE(r.state().results.front().diffFrom.has_value());
    EXPECT_FALSE(r.state().showDiff);
}
