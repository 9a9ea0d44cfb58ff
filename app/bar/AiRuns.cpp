// AI actions in the bar (AiRuns): one request per run, its answer streamed into a row for the
// actions that rewrite the selection, and rows by action at its end.

#include "bar/AiRuns.h"

#include <QPointer>
#include <QRegularExpression>

#include <memory>

#include <unicode/datefmt.h>
#include <unicode/unistr.h>

#include "ai/Diff.h"
#include "bar/BarSurface.h"
#include "bar/RedrawThrottle.h"
#include "base/Log.h"
#include "classifier/Everyday.h"
#include "claude/SessionStarter.h"
#include "model/BriselModel.h"

namespace {

QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// Only these fill a row while the answer arrives.
bool streams(Action action) {
    return AI::replacesSelection(action) || action == Action::explainError;
}

// Only these compare the answer with the selection.
bool diffs(Action action) {
    return action == Action::aiFix || action == Action::aiRewrite || action == Action::aiShorter ||
           action == Action::aiAsk;
}

// An abbreviated date, with the short time unless `dateOnly`, in ICU's default locale and zone.
QString dateText(Instant at, bool dateOnly) {
    std::unique_ptr<icu::DateFormat> format(
        dateOnly
            ? icu::DateFormat::createDateInstance(icu::DateFormat::kMedium)
            : icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium, icu::DateFormat::kShort));
    // ICU's factories can fail and give null; the caller then gets an empty text instead of a
    // crash.
    if (!format) return {};
    icu::UnicodeString out;
    format->format(Instants::toUDate(at), out);
    return QString(reinterpret_cast<const QChar*>(out.getBuffer()), out.length());
}

} // namespace

// Joins the redraw throttle with the mark of the run it draws for. run() clears the mark,
// streamed() sets it, and finish() clears it if it is still its own.
struct AiRuns::Streaming {
    explicit Streaming(AiRuns& runs)
        : throttle(runs.c_.streamRedraw, [&runs] {
              // A trailing draw for a run that is no longer wanted would be the other run's.
              Streaming& s = *runs.streaming_;
              BarSurface& bar = runs.bar_;
              // Without a mark, or with one that a newer request or a later bar has overtaken, the
              // held back redraw is dropped.
              if (bar.state() && s.run && s.run == bar.aiRequest() && s.bar == bar.generation()) bar.render();
          }) {}
    RedrawThrottle throttle;
    // The run whose text the bar streams: only it may end the streaming mark.
    std::optional<QUuid> run;
    // The generation the marked run started in; it means something only while `run` is set.
    uint64_t bar = 0;
};

AiRuns::AiRuns(Context context, BarSurface& bar) : c_(std::move(context)), bar_(bar) {}

AiRuns::~AiRuns() = default;

AiRuns::Streaming& AiRuns::streaming() {
    if (!streaming_) streaming_ = std::make_shared<Streaming>(*this);
    return *streaming_;
}

void AiRuns::setSteadyClock(SteadyNow now) {
    streaming().throttle.setClock(std::move(now));
}

// One request as a value, copied into the coroutine's frame and the partial callback. run() fills
// it with braces, so the order of the fields matters.
struct AiRuns::AIRun {
    std::string task;
    QString label;
    QString on;
    Action action;
    QUuid id;
    uint64_t bar;
    // The selection when the run started; for a follow-up it differs from `on`.
    QString start;

    bool wanted(const BarSurface& b) const { return b.aiRequest() == id && b.generation() == bar; }

    static QCoro::Task<> ask(AiRuns& runs, AIRun run) {
        // Taken before the await, while `runs` is still sure to exist. A reference cannot tell
        // later whether its object is gone, so the partial callback and the end of the run test
        // this guard before they touch it.
        const Lifetime::Guard life = runs.life_.guard();
        ClaudeService& claude = runs.c_.claude;
        ClaudeService::Partial partial;
        // For the other actions `partial` stays an empty function, and their answer shows up only
        // at the end.
        if (streams(run.action))
            partial = [life, &runs, run](const std::string& text) {
                if (life) run.streamed(runs, text);
            };
        const AI::Answer answer =
            co_await claude.ask(run.task, run.on.toStdString(), AI::replacesSelection(run.action),
                                claude.model(run.action), std::move(partial));
        if (life) run.finish(runs, answer);
    }

    void streamed(AiRuns& runs, const std::string& text) const {
        BarState* st = runs.bar_.shown();
        if (!wanted(runs.bar_) || !st) return;
        st->note.reset();
        // The row is replaced, not extended: it shows the text of the latest call alone.
        st->results = {ResultRow{label, QString::fromStdString(text), false, true}};
        st->streaming = true;
        Streaming& s = runs.streaming();
        s.run = id;
        s.bar = bar;
        s.throttle.changed();
    }

    void finish(AiRuns& runs, const AI::Answer& answer) const {
        // Works in two steps: it ends the streaming if this run still holds the mark, then shows
        // the answer if the run is still wanted and the selection is what it was at the start.
        BarSurface& b = runs.bar_;
        // The streaming mark is this run's to end only while no newer run took the bar over.
        Streaming& s = runs.streaming();
        if (s.run == id && s.bar == bar && b.generation() == bar) {
            s.run.reset();
            s.throttle.reset();
            if (BarState* st = b.shown(); st && st->streaming) {
                st->streaming = false;
                // A wanted run goes on to the checks and results below, so this draw is just for
                // one that stops here with its mark removed.
                if (!wanted(b)) b.render();
            }
        }
        if (!wanted(b) || !b.state() || b.state()->text != start) return;
        if (!answer) {
            // The action's name, never the question asked, which is the user's text.
            runs.c_.log.warning(QStringLiteral("Brisel: %1 failed: %2")
                                    .arg(qs(Action(action).label()), qs(answer.error().message())));
            b.showResults({}, qs(answer.error().message()));
            return;
        }
        const std::string& text = answer.value();
        switch (action) {
        case Action::aiReply: {
            std::vector<ResultRow> rows;
            // The number is taken before the row is added, so the first reply is "Reply 1". An
            // answer without replies gives an empty list and no note.
            for (const std::string& reply : AI::replies(text))
                rows.push_back({QStringLiteral("Reply %1").arg(rows.size() + 1),
                                QString::fromStdString(reply), false, true});
            b.showResults(std::move(rows), std::nullopt);
            return;
        }
        case Action::aiExtract:
            showExtracted(b, runs.c_.log, text);
            return;
        case Action::explainError:
            b.showResults(
                {{qs(Action(Action::explainError).label()), QString::fromStdString(text), false, true}},
                std::nullopt);
            return;
        default:
            break;
        }
        BarState& st = *b.shown();
        st.asking = false;
        st.followBase.reset();
        // The selection is the old side of the diff in a follow-up too, although the text sent
        // then was the earlier answer.
        const std::string from = start.toStdString();
        // Only the actions whose answers can show a diff compare the two texts.
        st.showDiff = diffs(action) && [&] {
            // A share of 0.1 shows the diff; 0, an unchanged text, and 0.6 or more, a mostly new
            // one, do not.
            const double share = Diff::changed(Diff::words(from, text));
            return share > 0 && share < 0.6;
        }();
        ResultRow row{label, QString::fromStdString(text), true, true};
        if (diffs(action)) row.diffFrom = start;
        // Tested for any action that gets here, not just those with a diff, and the row is shown
        // either way.
        b.showResults({std::move(row)}, text == from
                                            ? std::optional<QString>(QStringLiteral("No changes needed."))
                                            : std::nullopt);
    }

    static void showExtracted(BarSurface& b, Log& log, const std::string& answer) {
        // An answer that cannot be read is logged as a failure and shown as a note; one that is
        // readable but empty is an ordinary result and is not logged.
        const std::optional<AI::Extracted> found = AI::extracted(answer);
        if (!found) {
            const QString why = QStringLiteral("Could not read what Claude found.");
            log.warning(
                QStringLiteral("Brisel: %1 failed: %2").arg(qs(Action(Action::aiExtract).label()), why));
            b.showResults({}, why);
            return;
        }
        if (found->isEmpty()) {
            b.showResults({}, QStringLiteral("No events, to-dos or contacts in it."));
            return;
        }
        std::vector<ResultRow> rows;
        for (const auto& e : found->events)
            rows.push_back({QStringLiteral("Event"), QString::fromStdString(e.title), false, false,
                            RowKind{RowKind::Event{e.start, e.allDay}}, dateText(e.start, e.allDay)});
        for (const auto& t : found->tasks) {
            std::optional<QString> due;
            // The detail shows the date alone even when the task has a time; the time itself
            // travels in the row's kind, with hasTime.
            if (t.due) due = dateText(*t.due, true);
            rows.push_back({QStringLiteral("To-do"), QString::fromStdString(t.title), false, false,
                            RowKind{RowKind::Todo{t.due, t.hasTime}}, due});
        }
        for (const auto& c : found->contacts) {
            QStringList detail;
            if (!c.email.empty()) detail << QString::fromStdString(c.email);
            if (!c.phone.empty()) detail << QString::fromStdString(c.phone);
            std::optional<QString> joined;
            if (!detail.isEmpty()) joined = detail.join(QStringLiteral(" \u00B7 "));
            // A contact without a name goes by its email. With both email and phone the detail
            // joins them with a dot, and with neither it stays unset.
            rows.push_back(
                {QStringLiteral("Contact"), QString::fromStdString(c.name.empty() ? c.email : c.name), false,
                 false,
                 RowKind{RowKind::Contact{QString::fromStdString(c.email), QString::fromStdString(c.phone)}},
                 joined});
        }
        b.showResults(std::move(rows), std::nullopt);
    }
};

bool AiRuns::aiBlocked() {
    BarState* st = bar_.shown();
    // Returning true has a side effect: the note is set and the bar drawn, so callers have nothing
    // left to show. Without a shown bar or an application id there is nothing to look up, and the
    // action goes ahead.
    if (!st || !st->appID || !c_.model.aiBlockedApps().contains(*st->appID)) return false;
    st->note = QStringLiteral("AI is off for this app (Settings \u2192 Claude \u2192 Privacy).");
    bar_.render();
    return true;
}

void AiRuns::runAI(Action action, const QString& text) {
    if (action == Action::sendToClaudeCode) {
        // Handed to Claude Code in every application, excluded ones too.
        c_.sessions.sendToClaudeCode(text, false);
        return;
    }
    if (aiBlocked()) return;
    if (action == Action::aiAsk) {
        startAsking();
        return;
    }
    // There may be no task for an action; then nothing is sent, and the action remembered for
    // "Again" stays as it was.
    const std::optional<std::string> task = AI::task(action, c_.claude.language(), c_.clock.now());
    if (!task) return;
    c_.model.setLastAI(qs(action.id()));
    run(*task, qs(action.label()), text, action);
}

void AiRuns::startAsking() {
    if (BarState* st = bar_.shown()) {
        // A fresh question is about the selection, so a base left by a follow-up must go, or
        // submitAsk() would send the old answer instead.
        st->followBase.reset();
        st->asking = true;
        st->open = BarState::Sub::none;
        st->results.clear();
        st->note.reset();
    }
    bar_.render();
}

void AiRuns::run(std::string task, QString label, QString on, Action action) {
    BarState* st = bar_.shown();
    if (!st) return;
    const QUuid id = QUuid::createUuid();
    bar_.setAIRequest(id);
    Streaming& s = streaming();
    // Clearing the mark makes an earlier run fail the first test in finish(), and the reset drops
    // its pending redraw. As that run can no longer end its streaming, the flag is cleared here
    // too.
    s.run.reset();
    s.throttle.reset();
    st->streaming = false;
    st->results.clear();
    // A diff shown for an earlier answer is not this one's.
    st->showDiff = false;
    // For a free question the label is the question itself, so the note uses fixed words instead.
    st->note =
        action == Action::aiAsk ? QStringLiteral("Asking Claude\u2026") : label + QStringLiteral("\u2026");
    bar_.render();
    // `label` is moved from here, so the note has to be made before. The task is not kept: a QCoro
    // coroutine starts at once and runs on by itself.
    AIRun::ask(*this, {std::move(task), std::move(label), std::move(on), action, id, bar_.generation(),
                       bar_.state()->text});
}

void AiRuns::submitAsk() {
    const QString question = bar_.askText().trimmed();
    // aiBlocked() comes last because it changes the note and draws; an empty question or a missing
    // bar must not set that off.
    if (question.isEmpty() || !bar_.state() || aiBlocked()) return;
    c_.model.countUse("aiAsk", std::nullopt);
    const BarState& st = *bar_.state();
    run(AI::task(question.toStdString()), question, st.followBase.value_or(st.text), Action::aiAsk);
}

void AiRuns::startFollowUp(const ResultRow& row) {
    bar_.setAskText(QString());
    if (BarState* st = bar_.shown()) {
        // Copies the answer before the draw below. The old results stay on show until run() clears
        // them for the next question.
        st->followBase = row.value;
        st->asking = true;
    }
    bar_.render();
}

std::optional<AiRuns::Choice> AiRuns::lastAIChoice() {
    const std::optional<QString>& last = c_.model.lastAI();
    if (!last) return std::nullopt;
    // The choice may be run long after this call, so its function captures the guard next to
    // `this` and does nothing once the guard has ended.
    const Lifetime::Guard alive = life_.guard();
    if (last->startsWith(QStringLiteral("custom:")))
        for (const CustomAction& custom : c_.model.customActions())
            if (QStringLiteral("custom:") + QString::fromStdString(custom.id) == *last)
                return Choice{QString::fromStdString(custom.name), [alive, this, custom] {
                                  if (alive) runCustom(custom);
                              }};
    const std::optional<Action> action = Action::parse(last->toStdString());
    if (!action) return std::nullopt;
    const auto quick = Action::ai();
    // Limits what is offered again to the quick edits, the reply and the extraction, whatever
    // other action id is stored.
    const bool offered = std::find(quick.begin(), quick.end(), *action) != quick.end() ||
                         *action == Action::aiReply || *action == Action::aiExtract;
    if (!offered) return std::nullopt;
    return Choice{qs(action->label()), [alive, this, action = *action] {
                      if (alive) c_.perform(action);
                  }};
}

std::optional<AiRuns::Suggestion> AiRuns::suggestion(const BarState& state) {
    if (!c_.model.showSuggestion() || !(state.kind.is<Kind::Text>() || state.kind.is<Kind::Long>()))
        return std::nullopt;
    const Lifetime::Guard alive = life_.guard();
    const auto perform = [alive, this](Action action) {
        return [alive, this, action] {
            if (alive) c_.perform(action);
        };
    };
    // Tested before the typos, so a foreign text in which the spelling checker marks words is
    // offered a translation and not a fix.
    if (state.foreign)
        return Suggestion{QStringLiteral("Translate"), QStringLiteral("It is in another language"),
                          perform(Action::aiTranslate)};
    // One typo reads "Fix 1 typo", three read "Fix 3 typos".
    if (state.typos >= 1)
        return Suggestion{QStringLiteral("Fix %1 typo%2").arg(state.typos).arg(state.typos == 1 ? "" : "s"),
                          QStringLiteral("The spelling checker found %1").arg(state.typos),
                          perform(Action::aiFix)};
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    // Needs a messaging application and at least four words; blanks at the ends add none, as empty
    // parts are skipped.
    if (state.appID && Everyday::messagingApps().contains(state.appID->toStdString()) &&
        state.text.split(blanks, Qt::SkipEmptyParts).size() > 3)
        return Suggestion{QStringLiteral("Draft reply"),
                          QStringLiteral("A message: three replies to choose from"),
                          perform(Action::aiReply)};
    // The last resort, used when nothing in the text itself calls for an action.
    if (auto again = lastAIChoice())
        return Suggestion{again->name, QStringLiteral("Again: ") + again->name, std::move(again->run)};
    return std::nullopt;
}
