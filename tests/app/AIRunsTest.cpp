#include <gtest/gtest.h>

#include <QtCore/qtestsupport_core.h>

#include "ScriptedClaude.h"

namespace {

using namespace std::chrono_literals;

const QString kTypo = QStringLiteral("Their is two new mockups for you to review.");
const QString kFixed = QStringLiteral("There are two new mockups for you to review.");

AI::Answer ok(const QString& text) {
    return AI::Answer(text.toStdString());
}

ResultRow longRow(const QString& label, const QString& value, bool canInsert,
                  std::optional<QString> diffFrom = std::nullopt) {
    return {label, value, canInsert, true, RowKind{}, std::nullopt, std::move(diffFrom)};
}

} // namespace

TEST(AIRuns, EveryActionEndsInItsRows) {
    const QString extracted = QStringLiteral(
        R"({"events": [{"title": "Design review", "start": "2026-03-05T09:30"}, {"title": "Offsite", "start": "2026-03-10"}],
            "tasks": [{"title": "Book a room", "due": ""}],
            "contacts": [{"name": "Ann Lee", "email": "ann@example.com", "phone": ""}, {"phone": "+49 30 1234567"}]})");
    struct Case {
        const char* name;
        Action action;
        QString answer;
        std::vector<ResultRow> rows; // kind, detail: checked below for the extraction
        std::optional<QString> note;
        bool showDiff;
    } cases[] = {
        {"a fix with few changes shows its diff",
         Action::aiFix,
         kFixed,
         {longRow("Fix grammar", kFixed, true, kTypo)},
         std::nullopt,
         true},
        {"an unchanged fix needs no changes",
         Action::aiFix,
         kTypo,
         {longRow("Fix grammar", kTypo, true, kTypo)},
         QStringLiteral("No changes needed."),
         false},
        {"a rewrite of most words keeps the diff hidden",
         Action::aiRewrite,
         QStringLiteral("Please look at the two fresh designs waiting for you."),
         {longRow("Rewrite", "Please look at the two fresh designs waiting for you.", true, kTypo)},
         std::nullopt,
         false},
        {"a translation has no diff",
         Action::aiTranslate,
         QStringLiteral("Il y a deux maquettes."),
         {longRow("Translate", "Il y a deux maquettes.", true)},
         std::nullopt,
         false},
        {"a summary has no diff",
         Action::aiSummarize,
         QStringLiteral("Two mockups."),
         {longRow("Summarize", "Two mockups.", true)},
         std::nullopt,
         false},
        {"replies are numbered from 1",
         Action::aiReply,
         QStringLiteral("Sure!\n---\nNo thanks.\n---\nLater."),
         {longRow("Reply 1", "Sure!", false), longRow("Reply 2", "No thanks.", false),
          longRow("Reply 3", "Later.", false)},
         std::nullopt,
         false},
        {"an answer of no replies leaves no rows",
         Action::aiReply,
         QStringLiteral("---\n---"),
         {},
         std::nullopt,
         false},
        {"an explanation cannot replace the selection",
         Action::explainError,
         QStringLiteral("The file is missing."),
         {longRow("\u2726 Explain", "The file is missing.", false)},
         std::nullopt,
         false},
        {"an unreadable extraction",
         Action::aiExtract,
         QStringLiteral("Nothing found."),
         {},
         QStringLiteral("Could not read what Claude found."),
         false},
        {"an empty extraction",
         Action::aiExtract,
         QStringLiteral("{}"),
         {},
         QStringLiteral("No events, to-dos or contacts in it."),
         false},
    };
    for (const auto& c : cases) {
        ScriptedRig r;
        r.show(kTypo);
        r.bar().runs().runAI(c.action, kTypo);
        ASSERT_EQ(r.claude.calls.size(), 1u) << c.name;
        r.claude.settle(0, ok(c.answer));
        EXPECT_EQ(r.state().results, c.rows) << c.name;
        EXPECT_EQ(r.state().note, c.note) << c.name;
        EXPECT_EQ(r.state().showDiff, c.showDiff) << c.name;
        EXPECT_FALSE(r.state().streaming) << c.name;
        EXPECT_FALSE(r.bar().aiRequest()) << c.name;
        EXPECT_EQ(r.model->lastAI(), QString::fromUtf8(c.action.id())) << c.name;
        // A note of failure is logged as the other failures are.
        const bool failed = c.note == QStringLiteral("Could not read what Claude found.");
        EXPECT_EQ(r.rig.log.warnings, failed
                                          ? std::vector<QString>{QStringLiteral(
                                                "Brisel: Extract failed: Could not read what Claude found.")}
                                          : std::vector<QString>{})
            << c.name;
    }

    ScriptedRig r;
    r.show(kTypo);
    r.bar().runs().runAI(Action::aiExtract, kTypo);
    r.claude.settle(0, ok(extracted));
    const auto& rows = r.state().results;
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0].label, "Event");
    EXPECT_EQ(rows[0].value, "Design review");
    EXPECT_TRUE(rows[0].kind.is<RowKind::Event>());
    EXPECT_FALSE(std::get<RowKind::Event>(rows[0].kind.value).allDay);
    ASSERT_TRUE(rows[0].detail);
    EXPECT_TRUE(rows[0].detail->contains("2026") && rows[0].detail->contains("30"))
        << rows[0].detail->toStdString();
    // An all-day event shows its date alone.
    EXPECT_TRUE(std::get<RowKind::Event>(rows[1].kind.value).allDay);
    EXPECT_TRUE(rows[1].detail && rows[1].detail->size() < rows[0].detail->size());
    EXPECT_EQ(rows[2],
              (ResultRow{"To-do", "Book a room", false, false, RowKind{RowKind::Todo{}}, std::nullopt}));
    EXPECT_EQ(rows[3],
              (ResultRow{"Contact", "Ann Lee", false, false, RowKind{RowKind::Contact{"ann@example.com", ""}},
                         QStringLiteral("ann@example.com")}));
    EXPECT_EQ(rows[4],
              (ResultRow{"Contact", "", false, false, RowKind{RowKind::Contact{"", "+49 30 1234567"}},
                         QStringLiteral("+49 30 1234567")}));
    EXPECT_FALSE(r.state().note);
}

TEST(AIRuns, WhatARunSendsAndShowsWhileItWaits) {
    struct Case {
        const char* name;
        Action action;
        QString waiting;
        bool streams, keepEdges;
        Model model; // with "sonnet" as the quick model and "haiku" as the writing model
    } cases[] = {
        {"a quick edit streams and keeps the edges", Action::aiFix, "Fix grammar\u2026", true, true,
         Model::sonnet},
        {"a summary streams and writes with the writing model", Action::aiSummarize, "Summarize\u2026", true,
         true, Model::haiku},
        {"an explanation streams but keeps no edges", Action::explainError, "\u2726 Explain\u2026", true,
         false, Model::sonnet},
        {"replies wait for the whole answer", Action::aiReply, "Draft reply\u2026", false, false,
         Model::haiku},
        {"an extraction waits for the whole answer", Action::aiExtract, "Extract\u2026", false, false,
         Model::haiku},
    };
    for (const auto& c : cases) {
        ScriptedRig r;
        r.rig.store.setText("quickModel", "sonnet");
        r.rig.store.setText("writeModel", "haiku");
        r.show(QStringLiteral(" x \n"));
        r.bar().runs().runAI(c.action, QStringLiteral(" x \n"));
        ASSERT_EQ(r.claude.calls.size(), 1u) << c.name;
        const auto& call = *r.claude.calls[0];
        EXPECT_EQ(call.text, " x \n") << c.name;
        EXPECT_EQ(call.keepEdges, c.keepEdges) << c.name;
        EXPECT_EQ(bool(call.partial), c.streams) << c.name;
        EXPECT_EQ(call.model, Model(c.model)) << c.name;
        EXPECT_EQ(r.state().note, c.waiting) << c.name;
        EXPECT_TRUE(r.state().results.empty()) << c.name;
        if (!c.streams) continue;
        r.claude.stream(0, "Half");
        EXPECT_EQ(r.state().results, std::vector<ResultRow>{longRow(c.waiting.chopped(1), "Half", false)})
            << c.name;
        EXPECT_TRUE(r.state().streaming) << c.name;
        EXPECT_FALSE(r.state().note) << c.name;
    }
}

TEST(AIRuns, FailuresAndRefusalsEndInANote) {
    struct Case {
        const char* name;
        QString selectedIn;
        Action action;
        bool sends;
        std::optional<QString> note;
    } cases[] = {
        {"an excluded application gets no request", "org.keepassxc.KeePassXC", Action::aiFix, false,
         QStringLiteral("AI is off for this app (Settings \u2192 Claude \u2192 Privacy).")},
        {"asking opens the field and sends nothing", "org.gnome.TextEditor", Action::aiAsk, false,
         std::nullopt},
    };
    for (const auto& c : cases) {
        ScriptedRig r;
        r.model->setAiBlockedApps({QStringLiteral("org.keepassxc.KeePassXC")});
        r.show(kTypo, c.selectedIn);
        r.bar().runs().runAI(c.action, kTypo);
        EXPECT_EQ(r.claude.calls.size(), c.sends ? 1u : 0u) << c.name;
        EXPECT_EQ(r.state().note, c.note) << c.name;
        EXPECT_FALSE(r.model->lastAI()) << c.name;
        EXPECT_EQ(r.state().asking, c.action == Action::aiAsk) << c.name;
    }

    {
        // Handing to Claude Code is no AI request, so it goes even where AI is off.
        ScriptedRig h;
        h.model->setAiBlockedApps({QStringLiteral("org.keepassxc.KeePassXC")});
        h.show(kTypo, QStringLiteral("org.keepassxc.KeePassXC"));
        h.bar().runs().runAI(Action::sendToClaudeCode, kTypo);
        EXPECT_TRUE(h.claude.calls.empty());
        EXPECT_EQ(h.rig.sessions.handed, (std::vector<FakeSessionStarter::Handed>{{kTypo, false}}));
        EXPECT_NE(h.state().note,
                  QStringLiteral("AI is off for this app (Settings \u2192 Claude \u2192 Privacy)."));
    }

    // A failure removes what streamed so far.
    ScriptedRig r;
    r.show(kTypo);
    r.bar().runs().runAI(Action::aiFix, kTypo);
    r.claude.stream(0, "There are");
    r.claude.settle(0, AI::Failure::cutOff());
    EXPECT_TRUE(r.state().results.empty());
    EXPECT_EQ(r.state().note, "The reply was cut off.");
    EXPECT_FALSE(r.state().streaming);
}

TEST(AIRuns, AnAnswerReachesOnlyTheBarAndRunItWasFor) {
    // The bar was hidden: nothing appears when a new bar opens on the same text.
    {
        ScriptedRig r;
        r.show(kTypo);
        r.bar().runs().runAI(Action::aiFix, kTypo);
        r.bar().hide();
        r.claude.stream(0, "There");
        EXPECT_FALSE(r.bar().state());
        r.show(kTypo);
        r.claude.stream(0, "There are");
        r.claude.settle(0, ok(kFixed));
        EXPECT_TRUE(r.state().results.empty());
        EXPECT_FALSE(r.state().note);
        EXPECT_FALSE(r.state().streaming);
    }
    // A newer run on the same bar: the older one's text, answer and end do not touch it.
    {
        ScriptedRig r;
        r.show(kTypo);
        r.bar().runs().runAI(Action::aiFix, kTypo);
        r.claude.stream(0, "There");
        r.bar().runs().runAI(Action::aiShorter, kTypo);
        r.claude.stream(1, "Two");
        r.claude.stream(0, "There are");
        r.claude.settle(0, ok(kFixed));
        EXPECT_EQ(r.state().results, std::vector<ResultRow>{longRow("Shorter", "Two", false)});
        EXPECT_TRUE(r.state().streaming) << "an older run marked the newer one finished";
        r.claude.settle(1, ok(QStringLiteral("Two mockups to review.")));
        EXPECT_EQ(r.state().results.at(0).value, "Two mockups to review.");
        EXPECT_FALSE(r.state().streaming);
    }
    // A newer bar streaming its own run is not marked finished by the old bar's run.
    {
        ScriptedRig r;
        r.show(kTypo);
        r.bar().runs().runAI(Action::aiFix, kTypo);
        r.claude.stream(0, "There");
        r.show(kTypo);
        r.bar().runs().runAI(Action::aiRewrite, kTypo);
        r.claude.stream(1, "Here");
        r.claude.settle(0, AI::Failure::refused());
        EXPECT_TRUE(r.state().streaming);
        EXPECT_FALSE(r.state().note);
        EXPECT_EQ(r.state().results.at(0).value, "Here");
    }
    // The same text selected again while a run streams gets its answer; another text's bar
    // does not.
    {
        struct Case {
            const char* name;
            QString again;
            bool answered;
        } cases[] = {
            {"the same text", kTypo, true},
            {"another text", QStringLiteral("Two new mockups are ready."), false},
        };
        for (const Case& c : cases) {
            ScriptedRig r;
            r.show(kTypo);
            r.bar().runs().runAI(Action::aiFix, kTypo);
            r.claude.stream(0, "There");
            r.show(c.again);
            r.claude.stream(0, "There are");
            r.claude.settle(0, ok(kFixed));
            EXPECT_EQ(r.state().results,
                      c.answered ? std::vector<ResultRow>{longRow("Fix grammar", kFixed, true, kTypo)}
                                 : std::vector<ResultRow>{})
                << c.name;
            EXPECT_FALSE(r.state().note) << c.name;
            EXPECT_FALSE(r.state().streaming) << c.name;
        }
    }
    // Results shown meanwhile win; the run only ends its own streaming mark.
    {
        ScriptedRig r;
        r.show(kTypo);
        r.bar().runs().runAI(Action::aiFix, kTypo);
        r.claude.stream(0, "There");
        r.bar().showResults({{QStringLiteral("Result"), QStringLiteral("42")}}, std::nullopt);
        r.claude.stream(0, "There are");
        r.claude.settle(0, ok(kFixed));
        EXPECT_EQ(r.state().results.at(0).value, "42");
        EXPECT_FALSE(r.state().streaming);
    }
}

TEST(AIRuns, StreamedTextIsDrawnAtMostEvery80msOnAMonotonicClockAndNeverLeftBehind) {
    ScriptedRig r;
    r.show(kTypo);
    r.bar().runs().runAI(Action::aiFix, kTypo);
    // The wall clock marks each draw, so a draw is seen as lastRender taking its value.
    const auto drawnAt = [&](double unixSeconds) {
        r.rig.clock.at = Instants::fromUnixSeconds(unixSeconds);
        return r.rig.clock.at;
    };
    Instant mark = drawnAt(1000);
    r.claude.stream(0, "T");
    EXPECT_EQ(r.bar().lastRender(), mark) << "the first text of a run is drawn at once";

    Instant waiting = drawnAt(1001);
    r.steady += 30ms;
    r.claude.stream(0, "Th");
    EXPECT_EQ(r.bar().lastRender(), mark) << "drawn again within 80 ms";
    r.claude.stream(0, "The");
    EXPECT_TRUE(QTest::qWaitFor([&] { return r.bar().lastRender() == waiting; }, 2000))
        << "the text that waited is drawn by a trailing redraw";
    EXPECT_EQ(r.state().results.at(0).value, "The");

    // The wall clock steps back an hour: the monotonic spacing goes on.
    mark = drawnAt(1001 - 3600);
    r.steady += 81ms;
    r.claude.stream(0, "Ther");
    EXPECT_EQ(r.bar().lastRender(), mark);
    // And forward a day: no flood of draws.
    waiting = drawnAt(1001 + 86400);
    r.steady += 10ms;
    r.claude.stream(0, "There");
    EXPECT_EQ(r.bar().lastRender(), mark);
    // The finish always draws, and no trailing draw follows it.
    const Instant finished = drawnAt(2000);
    r.claude.settle(0, ok(kFixed));
    EXPECT_EQ(r.bar().lastRender(), finished);
    drawnAt(3000);
    QTest::qWait(120);
    EXPECT_EQ(r.bar().lastRender(), finished);
}

// The spacing is the bar's own timing, not a fixed one.
TEST(AIRuns, StreamedRedrawsAreSpacedByTheBarsTiming) {
    for (const auto every : {20ms, 80ms, 300ms}) {
        ScriptedRig r(BarController::Timings{.streamRedraw = every});
        r.show(kTypo);
        r.bar().runs().runAI(Action::aiFix, kTypo);
        r.rig.clock.at = Instants::fromUnixSeconds(1000);
        r.claude.stream(0, "T");
        r.rig.clock.at = Instants::fromUnixSeconds(1001);
        r.steady += every + 1ms;
        r.claude.stream(0, "Th");
        const Instant drawn = r.rig.clock.at;
        EXPECT_EQ(r.bar().lastRender(), drawn) << every.count() << " ms: not drawn once it passed";
        r.rig.clock.at = Instants::fromUnixSeconds(1002);
        r.steady += every - 1ms;
        r.claude.stream(0, "The");
        EXPECT_EQ(r.bar().lastRender(), drawn) << every.count() << " ms: drawn again too soon";
        r.claude.settle(0, ok(kFixed));
    }
}

TEST(AIRuns, AskingAndFollowingUp) {
    ScriptedRig r;
    r.show(kTypo);
    r.bar().runs().runAI(Action::aiAsk, kTypo);
    EXPECT_TRUE(r.state().asking);
    EXPECT_TRUE(r.claude.calls.empty());

    // Blank questions send and count nothing.
    for (const QString& blank : {QString(), QStringLiteral("  \n\t \r\n")}) {
        r.bar().setAskText(blank);
        r.bar().runs().submitAsk();
    }
    EXPECT_TRUE(r.claude.calls.empty());
    EXPECT_TRUE(r.model->usage().top(10, r.rig.clock.now()).empty());

    r.bar().setAskText(QStringLiteral("  Make it formal \n"));
    r.bar().runs().submitAsk();
    ASSERT_EQ(r.claude.calls.size(), 1u);
    EXPECT_EQ(r.claude.calls[0]->task, AI::task("Make it formal"));
    EXPECT_EQ(r.claude.calls[0]->text, kTypo.toStdString());
    EXPECT_EQ(r.state().note, "Asking Claude\u2026");
    EXPECT_EQ(r.model->usage().top(10, r.rig.clock.now()).at(0).action, "aiAsk");
    EXPECT_FALSE(r.model->lastAI()) << "asking is not offered again";
    r.claude.stream(0, "We have");
    EXPECT_EQ(r.state().results.at(0).label, "Make it formal");
    r.claude.settle(0, ok(kFixed));
    EXPECT_FALSE(r.state().asking);
    EXPECT_EQ(r.bar().askText(), "  Make it formal \n") << "the field keeps the question";
    const ResultRow answer = r.state().results.at(0);
    EXPECT_EQ(answer, longRow("Make it formal", kFixed, true, kTypo));

    // A follow-up sends the answer, and its answer is compared with the selection.
    r.bar().runs().startFollowUp(answer);
    EXPECT_TRUE(r.state().asking);
    EXPECT_EQ(r.state().followBase, kFixed);
    EXPECT_EQ(r.bar().askText(), "");
    EXPECT_EQ(r.state().results.at(0), answer) << "the answer stays under the field";
    r.bar().setAskText(QStringLiteral("Shorter please"));
    r.bar().runs().submitAsk();
    ASSERT_EQ(r.claude.calls.size(), 2u);
    EXPECT_EQ(r.claude.calls[1]->text, kFixed.toStdString());
    // A failure keeps the field and its base, so the user can ask again.
    r.claude.settle(1, AI::Failure::api("Overloaded"));
    EXPECT_TRUE(r.state().asking);
    EXPECT_EQ(r.state().followBase, kFixed);
    EXPECT_EQ(r.state().note, "Overloaded");
    r.bar().runs().submitAsk();
    ASSERT_EQ(r.claude.calls.size(), 3u);
    EXPECT_EQ(r.claude.calls[2]->text, kFixed.toStdString());
    r.claude.settle(2, ok(QStringLiteral("Two mockups await.")));
    EXPECT_EQ(r.state().results.at(0), longRow("Shorter please", "Two mockups await.", true, kTypo));
    EXPECT_FALSE(r.state().followBase);
    EXPECT_FALSE(r.state().asking);

    // No bar, or an excluded application: nothing is sent or counted.
    r.model->setAiBlockedApps({QStringLiteral("org.keepassxc.KeePassXC")});
    r.show(kTypo, QStringLiteral("org.keepassxc.KeePassXC"));
    r.bar().setAskText(QStringLiteral("Why?"));
    r.bar().runs().submitAsk();
    EXPECT_EQ(r.state().note,
              QStringLiteral("AI is off for this app (Settings \u2192 Claude \u2192 Privacy)."));
    r.bar().hide();
    r.bar().runs().submitAsk();
    EXPECT_EQ(r.claude.calls.size(), 3u);
    EXPECT_EQ(r.model->usage().top(10, r.rig.clock.now()).at(0).count, 3);
}
