// AI actions in the bar: one request per run, its answer streamed into a row for the
// actions that rewrite the selection, and rows by action at its end. A run's outcome is
// wanted only while the bar it started for (its generation) still waits for that run's
// request; nothing cancels the request itself.

#include "bar/BarController.h"

#include <QPointer>
#include <QRegularExpression>

#include <memory>

#include <unicode/datefmt.h>
#include <unicode/unistr.h>

#include "ai/Diff.h"
#include "bar/RedrawThrottle.h"
#include "classifier/Everyday.h"
#include "claude/ClaudeSessions.h"
#include "model/BriselModel.h"
#include "model/Parts.h"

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
    if (!format) return {};
    icu::UnicodeString out;
    format->format(Instants::toUDate(at), out);
    // Both types hold UTF-16, so the buffer is read as it stands; QString copies it before `out`
    // goes away.
    return QString(reinterpret_cast<const QChar*>(out.getBuffer()), out.length());
}

} // namespace

// What the bar needs to draw a growing answer: a throttle for the redraws and the run they belong
// to. One object serves run after run; run() clears the mark and streamed() sets it.
struct BarController::Streaming {
    explicit Streaming(BarController& bar)
        : throttle(streamRedraw, [&bar] {
              // A trailing draw for a run that is no longer wanted would be the other run's.
              Streaming& s = *bar.streaming_;
              if (bar.state_ && s.run && s.run == bar.aiRequest_ && s.bar == bar.generation_) bar.render();
          }) {}
    RedrawThrottle throttle;
    // The run whose text the bar streams: only it may end the streaming mark.
    std::optional<QUuid> run;
    uint64_t bar = 0;
};

BarController::Streaming& BarController::streaming() {
    // Made on first use. The throttle's callback reads streaming_, so the pointer has to be set
    // before the throttle can fire, which holds as long as the throttle is reached through here.
    if (!streaming_) streaming_ = std::make_shared<Streaming>(*this);
    return *streaming_;
}

void BarController::setSteadyClock(SteadyNow now) {
    streaming().throttle.setClock(std::move(now));
}

// One request with what its end needs, copied by value into the coroutine and the partial
// callback, so that neither depends on what the bar shows later. run() fills it with braces: a
// change in the order of the fields needs the same change there.
struct BarController::AIRun {
    std::string task;
    QString label;
    QString on;
    Action action;
    QUuid id;
    uint64_t bar;
    // The selection when the run started; for a follow-up it differs from `on`.
    QString start;

    // Both tests are needed: run() puts a new id in aiRequest_ when another request starts, and
    // the generation tells the bar this run started in from a later one.
    bool wanted(const BarController& b) const { return b.aiRequest_ == id && b.generation_ == bar; }

    // Static and with `run` by value, so that the coroutine's frame owns it; a member function
    // would be left with a `this` pointing at the caller's temporary after the first suspension.
    static QCoro::Task<> ask(QPointer<BriselModel> model, Parts* parts, AIRun run) {
        ClaudeService& claude = *model->services().claude;
        ClaudeService::Partial partial;
        if (streams(run.action))
            partial = [model, parts, run](const std::string& text) {
                if (model) run.streamed(parts->bar(), text);
            };
        const AI::Answer answer =
            co_await claude.ask(run.task, run.on.toStdString(), AI::replacesSelection(run.action),
                                claude.model(run.action), std::move(partial));
        // `parts` is a raw pointer and cannot tell whether it is still good, so the QPointer to
        // the model is tested first, here and in the partial callback.
        if (model) run.finish(parts->bar(), answer);
    }

    void streamed(BarController& b, const std::string& text) const {
        if (!wanted(b) || !b.state_) return;
        b.state_->note.reset();
        b.state_->results = {ResultRow{label, QString::fromStdString(text), false, true}};
        b.state_->streaming = true;
        Streaming& s = b.streaming();
        // Set before changed(), as the throttle's callback draws only for a run that is marked
        // here and still wanted.
        s.run = id;
        s.bar = bar;
        s.throttle.changed();
    }

    void finish(BarController& b, const AI::Answer& answer) const {
        // The streaming mark is this run's to end only while no newer run took the bar over.
        Streaming& s = b.streaming();
        // Ends the streaming even when the answer itself is no longer wanted. The throttle is
        // reset too, so that a redraw it held back does not come after the end.
        if (s.run == id && s.bar == bar && b.generation_ == bar) {
            s.run.reset();
            s.throttle.reset();
            if (b.state_ && b.state_->streaming) {
                b.state_->streaming = false;
                if (!wanted(b)) b.render();
            }
        }
        // Compares the selection with `start` and not with `on`: in a follow-up `on` is the
        // earlier answer, which would normally differ from the selection.
        if (!wanted(b) || !b.state_ || b.state_->text != start) return;
        if (!answer) {
            b.showResults({}, qs(answer.error().message()));
            return;
        }
        const std::string& text = answer.value();
        switch (action) {
        case Action::aiReply: {
            std::vector<ResultRow> rows;
            for (const std::string& reply : AI::replies(text))
                rows.push_back({QStringLiteral("Reply %1").arg(rows.size() + 1),
                                QString::fromStdString(reply), false, true});
            b.showResults(std::move(rows), std::nullopt);
            return;
        }
        case Action::aiExtract:
            showExtracted(b, text);
            return;
        case Action::explainError:
            b.showResults(
                {{qs(Action(Action::explainError).label()), QString::fromStdString(text), false, true}},
                std::nullopt);
            return;
        // The remaining actions share the path below, a single row with the whole answer. The
        // cases above return before it and leave `asking` and `followBase` as they are.
        default:
            break;
        }
        BarState& st = *b.state_;
        st.asking = false;
        st.followBase.reset();
        const std::string from = start.toStdString();
        // Only the actions whose answers can show a diff compare the two texts.
        st.showDiff = diffs(action) && [&] {
            // Both ends are shut out: a share of 0 has nothing to mark, and from 0.6 up the diff
            // is left off. So 0.25 shows a diff and 0.6 does not.
            const double share = Diff::changed(Diff::words(from, text));
            return share > 0 && share < 0.6;
        }();
        ResultRow row{label, QString::fromStdString(text), true, true};
        if (diffs(action)) row.diffFrom = start;
        b.showResults({std::move(row)}, text == from
                                            ? std::optional<QString>(QStringLiteral("No changes needed."))
                                            : std::nullopt);
    }

    // Has three outcomes: a note for an answer that cannot be read, another for one with nothing
    // in it, or rows in the order events, tasks, contacts.
    static void showExtracted(BarController& b, const std::string& answer) {
        const std::optional<AI::Extracted> found = AI::extracted(answer);
        if (!found) {
            b.showResults({}, QStringLiteral("Could not read what Claude found."));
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
            if (t.due) due = dateText(*t.due, true);
            rows.push_back({QStringLiteral("To-do"), QString::fromStdString(t.title), false, false,
                            RowKind{RowKind::Todo{t.due, t.hasTime}}, due});
        }
        for (const auto& c : found->contacts) {
            QStringList detail;
            if (!c.email.empty()) detail << QString::fromStdString(c.email);
            if (!c.phone.empty()) detail << QString::fromStdString(c.phone);
            std::optional<QString> joined;
            // Stays unset when there is neither email nor phone, so that the row has no detail
            // rather than an empty one.
            if (!detail.isEmpty()) joined = detail.join(QStringLiteral(" \u00B7 "));
            rows.push_back(
                {QStringLiteral("Contact"), QString::fromStdString(c.name.empty() ? c.email : c.name), false,
                 false,
                 RowKind{RowKind::Contact{QString::fromStdString(c.email), QString::fromStdString(c.phone)}},
                 joined});
        }
        b.showResults(std::move(rows), std::nullopt);
    }
};

bool BarController::aiBlocked() {
    // More than a test: when it returns true it has already put the reason in the note and drawn
    // the bar, so callers just return. No bar, or a bar without an application id, counts as not
    // blocked.
    if (!state_ || !state_->appID || !model_.aiBlockedApps().contains(*state_->appID)) return false;
    state_->note = QStringLiteral("AI is off for this app (Settings \u2192 Claude \u2192 Privacy).");
    render();
    return true;
}

void BarController::runAI(Action action, const QString& text) {
    if (action == Action::sendToClaudeCode) {
        // Handed to Claude Code in every application, excluded ones too.
        parts_.claudeSessions().sendToClaudeCode(text, false);
        return;
    }
    if (aiBlocked()) return;
    if (action == Action::aiAsk) {
        startAsking();
        return;
    }
    const Services& s = model_.services();
    const std::optional<std::string> task = AI::task(action, s.claude->language(), s.clock->now());
    if (!task) return;
    // Reached only past the checks above, so a blocked action, a free question or an action
    // without a task does not replace the one lastAIChoice() offers again.
    model_.setLastAI(qs(action.id()));
    run(*task, qs(action.label()), text, action);
}

void BarController::startAsking() {
    if (state_) {
        state_->followBase.reset();
        state_->asking = true;
        state_->open = BarState::Sub::none;
        state_->results.clear();
        state_->note.reset();
    }
    render();
}

void BarController::run(std::string task, QString label, QString on, Action action) {
    if (!state_) return;
    const QUuid id = QUuid::createUuid();
    // From here on an earlier run is no longer wanted, and wanted() makes it drop its late text
    // and answer.
    aiRequest_ = id;
    Streaming& s = streaming();
    s.run.reset();
    s.throttle.reset();
    // With the mark cleared above, an earlier run can no longer end its streaming in finish(), so
    // the flag has to go here.
    state_->streaming = false;
    state_->results.clear();
    // A diff shown for an earlier answer is not this one's.
    state_->showDiff = false;
    state_->note =
        action == Action::aiAsk ? QStringLiteral("Asking Claude\u2026") : label + QStringLiteral("\u2026");
    render();
    // Comes after the note is made, because `label` is moved from here. The returned task is
    // dropped: a QCoro coroutine starts at once and goes on without it.
    AIRun::ask(QPointer<BriselModel>(&model_), &parts_,
               {std::move(task), std::move(label), std::move(on), action, id, generation_, state_->text});
}

void BarController::submitAsk() {
    const QString question = askText_.trimmed();
    if (question.isEmpty() || !state_ || aiBlocked()) return;
    model_.countUse("aiAsk", std::nullopt);
    // With selection "A" and a follow-up on answer "B", "B" is sent as the text while run() still
    // records "A" as the start.
    run(AI::task(question.toStdString()), question, state_->followBase.value_or(state_->text), Action::aiAsk);
}

void BarController::startFollowUp(const ResultRow& row) {
    setAskText(QString());
    if (state_) {
        // The answer becomes the text the next question is about. The results stay on show, unlike
        // in startAsking(), which clears them.
        state_->followBase = row.value;
        state_->asking = true;
    }
    render();
}

std::optional<BarController::Choice> BarController::lastAIChoice() const {
    const std::optional<QString>& last = model_.lastAI();
    if (!last) return std::nullopt;
    QPointer<BriselModel> model(&model_);
    Parts* parts = &parts_;
    // A stored "custom:7" matches the custom action whose id is 7 and takes the name it has now.
    // Without a match the code goes on to Action::parse().
    if (last->startsWith(QStringLiteral("custom:")))
        for (const CustomAction& custom : model_.customActions())
            if (QStringLiteral("custom:") + QString::fromStdString(custom.id) == *last)
                return Choice{QString::fromStdString(custom.name), [model, parts, custom] {
                                  if (model) parts->bar().runCustom(custom);
                              }};
    const std::optional<Action> action = Action::parse(last->toStdString());
    if (!action) return std::nullopt;
    const auto quick = Action::ai();
    // An id that parses is not enough: the action must be a quick edit, the reply or the
    // extraction to be offered again.
    const bool offered = std::find(quick.begin(), quick.end(), *action) != quick.end() ||
                         *action == Action::aiReply || *action == Action::aiExtract;
    if (!offered) return std::nullopt;
    return Choice{qs(action->label()), [model, parts, action = *action] {
                      if (model) parts->bar().perform(action);
                  }};
}

std::optional<BarController::Suggestion> BarController::suggestion(const BarState& state) const {
    if (!model_.showSuggestion() || !(state.kind.is<Kind::Text>() || state.kind.is<Kind::Long>()))
        return std::nullopt;
    QPointer<BriselModel> model(&model_);
    Parts* parts = &parts_;
    const auto perform = [model, parts](Action action) {
        return [model, parts, action] {
            if (model) parts->bar().perform(action);
        };
    };
    // The first match wins: a foreign text with three typos is offered Translate, not Fix.
    if (state.foreign)
        return Suggestion{QStringLiteral("Translate"), QStringLiteral("It is in another language"),
                          perform(Action::aiTranslate)};
    if (state.typos >= 1)
        return Suggestion{QStringLiteral("Fix %1 typo%2").arg(state.typos).arg(state.typos == 1 ? "" : "s"),
                          QStringLiteral("The spelling checker found %1").arg(state.typos),
                          perform(Action::aiFix)};
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    // Empty parts are skipped, so blanks at the ends do not count: "See you at five" has four
    // words and passes, "See you soon" does not.
    if (state.appID && Everyday::messagingApps().contains(state.appID->toStdString()) &&
        state.text.split(blanks, Qt::SkipEmptyParts).size() > 3)
        return Suggestion{QStringLiteral("Draft reply"),
                          QStringLiteral("A message: three replies to choose from"),
                          perform(Action::aiReply)};
    if (auto again = lastAIChoice())
        return Suggestion{again->name, QStringLiteral("Again: ") + again->name, std::move(again->run)};
    return std::nullopt;
}
