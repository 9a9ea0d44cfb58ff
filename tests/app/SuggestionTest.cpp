/*
 * Checks which single action the bar offers for a selection, and that the offer can be run. The
 * rules are tried in order: foreign text, typos, a message of four words or more in a messaging
 * app, then the last AI action again. An e-mail address gets no offer whatever else holds. The
 * last action lives in the model and the rest comes in with the bar state, so the cases set both
 * before asking.
 */
#include <gtest/gtest.h>

#include "ScriptedClaude.h"

namespace {

// What the user reads on an offer. A case without one expects no suggestion at all.
struct Expect {
    QString title, reason;
};

} // namespace

TEST(Suggestion, TheFirstRuleThatAppliesWins) {
    ScriptedRig r;
    CustomAction polite("Make it polite", "Make it polite.");
    r.model->setCustomActions({polite});
    // Words are parted by runs of white space: the double space and the line break still make this
    // four words, the least that counts as a message. " see  you\tsoon " has three and falls
    // through to the next rule.
    const QString four = QStringLiteral("see you  at\nnoon");
    struct Case {
        const char* name;
        Kind kind;
        QString text;
        bool foreign;
        int typos;
        std::optional<QString> app;
        std::optional<QString> lastAI;
        std::optional<Expect> suggestion;
    } cases[] = {
        {"foreign before typos", Kind::Text{}, four, true, 1, std::nullopt, std::nullopt,
         Expect{"Translate", "It is in another language"}},
        {"one typo", Kind::Text{}, four, false, 1, std::nullopt, std::nullopt,
         Expect{"Fix 1 typo", "The spelling checker found 1"}},
        {"two typos in a long text", Kind::Long{200}, four, false, 2, std::nullopt, std::nullopt,
         Expect{"Fix 2 typos", "The spelling checker found 2"}},
        {"four words in a messaging app", Kind::Text{}, four, false, 0,
         QStringLiteral("org.mozilla.Thunderbird"), std::nullopt,
         Expect{"Draft reply", "A message: three replies to choose from"}},
        {"Signal on Linux is a messaging app", Kind::Text{}, four, false, 0, QStringLiteral("signal-desktop"),
         std::nullopt, Expect{"Draft reply", "A message: three replies to choose from"}},
        {"three words fall through to Again", Kind::Text{}, QStringLiteral(" see  you\tsoon "), false, 0,
         QStringLiteral("org.gnome.Geary"), QStringLiteral("aiFix"),
         Expect{"Fix grammar", "Again: Fix grammar"}},
        {"four words elsewhere", Kind::Text{}, four, false, 0, QStringLiteral("org.gnome.TextEditor"),
         std::nullopt, std::nullopt},
        {"an extraction is offered again", Kind::Text{}, four, false, 0, std::nullopt,
         QStringLiteral("aiExtract"), Expect{"Extract", "Again: Extract"}},
        {"an explanation is not", Kind::Text{}, four, false, 0, std::nullopt, QStringLiteral("explainError"),
         std::nullopt},
        {"nor asking", Kind::Text{}, four, false, 0, std::nullopt, QStringLiteral("aiAsk"), std::nullopt},
        {"an unknown action is not", Kind::Text{}, four, false, 0, std::nullopt, QStringLiteral("fooBar"),
         std::nullopt},
        {"a custom action by its name", Kind::Text{}, four, false, 0, std::nullopt,
         QStringLiteral("custom:") + QString::fromStdString(polite.id),
         Expect{"Make it polite", "Again: Make it polite"}},
        {"a deleted custom action", Kind::Text{}, four, false, 0, std::nullopt,
         QStringLiteral("custom:00000000-0000-0000-0000-000000000000"), std::nullopt},
        {"never for an e-mail address", Kind::Email{"a@b.c"}, four, true, 2, std::nullopt,
         QStringLiteral("aiFix"), std::nullopt},
    };
    for (const auto& c : cases) {
        // Set on every pass, even to nothing, because the cases share one model. Otherwise the
        // "aiFix" of the three-word case would still be there for "four words elsewhere" and bring
        // up an offer.
        r.model->setLastAI(c.lastAI);
        BarState state;
        state.kind = c.kind;
        state.text = c.text;
        state.foreign = c.foreign;
        state.typos = c.typos;
        state.appID = c.app;
        const auto got = r.bar().runs().suggestion(state);
        // Past this line both sides have a suggestion or neither has, so the one test of got below
        // also covers reading c.suggestion.
        ASSERT_EQ(got.has_value(), c.suggestion.has_value()) << c.name;
        if (!got) continue;
        EXPECT_EQ(got->title, c.suggestion->title) << c.name;
        EXPECT_EQ(got->reason, c.suggestion->reason) << c.name;
        EXPECT_TRUE(got->run) << c.name;
    }

    // The switch turns every suggestion off.
    r.model->setShowSuggestion(false);
    // Foreign text is the first rule, so only the switch can be what holds the offer back.
    BarState foreign;
    foreign.foreign = true;
    EXPECT_FALSE(r.bar().runs().suggestion(foreign));
}

TEST(Suggestion, AgainRunsTheCustomActionAndHoldsTheModelWeakly) {
    // Declared outside the block so that it outlives the rig and can be called once the model is
    // destroyed.
    std::function<void()> run;
    {
        ScriptedRig r;
        CustomAction polite("Make it polite", "Make it polite.");
        r.model->setCustomActions({polite});
        r.model->setLastAI(QStringLiteral("custom:") + QString::fromStdString(polite.id));
        r.show(QStringLiteral("give me the file"));
        // The suggestion is a temporary, so its function is copied out before it goes.
        run = r.bar().runs().suggestion(r.state())->run;
        run();
        // Stops the test here if no call was made, as the next line reads the first one.
        ASSERT_EQ(r.claude.calls.size(), 1u);
        // The task is built from the action's prompt, which ends in a full stop, and not from its
        // name, which does not.
        EXPECT_EQ(r.claude.calls[0]->task, AI::task("Make it polite."));
        EXPECT_EQ(r.state().note, "Asking Claude\u2026");
    }
    run(); // the model is gone: nothing happens
}
