// The user's own actions: one question about the selection, or a chain of steps (the
// prompt, then built-in actions, local edits at once and AI steps through Claude) that
// ends by showing, replacing or copying the result. A chain has its own request
// identifier and checks it, with the bar's generation, before every step and its finish.

#include "bar/AiRuns.h"
#include "bar/BarSurface.h"
#include "bar/Replacer.h"

#include <QPointer>

#include "desktop/Clipboard.h"
#include "desktop/FocusWatch.h"
#include "desktop/SoundCue.h"
#include "desktop/Terminals.h"
#include "model/BriselModel.h"

namespace {

struct Step {
    QString text;
    std::optional<Action> action; // none: the prompt
};

std::vector<Step> stepsOf(const CustomAction& custom) {
    std::vector<Step> steps;
    if (!QString::fromStdString(custom.prompt).remove(QLatin1Char(' ')).remove(QLatin1Char('\t')).isEmpty())
        steps.push_back({QString::fromStdString(custom.prompt), std::nullopt});
    for (const std::string& id : custom.steps)
        if (const auto action = Action::parse(id)) {
            const std::string_view label = action->label();
            steps.push_back({QString::fromUtf8(label.data(), qsizetype(label.size())), *action});
        }
    return steps;
}

} // namespace

struct AiRuns::Chain {
    CustomAction custom;
    QUuid id;
    uint64_t bar;
    // The text the chain started on, and the window it was selected in (0: unknown).
    QString start;
    uint64_t window;

    QString name() const { return QString::fromStdString(custom.name); }
    bool wanted(const BarSurface& b) const { return b.aiRequest() == id && b.generation() == bar; }

    static QCoro::Task<> run(AiRuns& runs, Chain chain) {
        const Lifetime::Guard life = runs.life_.guard();
        const std::vector<Step> steps = stepsOf(chain.custom);
        const size_t n = steps.size();
        QString text = chain.start;
        for (size_t i = 0; i < n; ++i) {
            BarSurface& b = runs.bar_;
            if (!chain.wanted(b)) co_return;
            const Step& step = steps[i];
            if (BarState* st = b.shown()) {
                st->note = QStringLiteral("%1: step %2 of %3, %4\u2026")
                               .arg(chain.name())
                               .arg(i + 1)
                               .arg(n)
                               .arg(step.text);
                b.render();
            }
            if (step.action)
                if (const auto edited = step.action->edit(text.toStdString())) {
                    text = QString::fromStdString(*edited);
                    continue;
                }
            ClaudeService& claude = runs.c_.claude;
            std::string task;
            Action chooser = Action::aiAsk;
            if (!step.action) {
                task = AI::task(step.text.toStdString());
            } else {
                chooser = *step.action;
                const auto own = AI::task(*step.action, claude.language(), runs.c_.clock.now());
                task = own ? *own : AI::task(step.text.toStdString());
            }
            const AI::Answer answer =
                co_await claude.ask(task, text.toStdString(), true, claude.model(chooser), {});
            if (!life) co_return;
            BarSurface& after = runs.bar_;
            if (!answer) {
                if (chain.wanted(after))
                    after.showResults({}, step.text + QStringLiteral(": ") +
                                              QString::fromStdString(answer.error().message()));
                co_return;
            }
            text = QString::fromStdString(answer.value());
        }
        co_await chain.finish(runs, text);
    }

    ResultRow row(const QString& text) const {
        return {name(), text, true, true, RowKind{}, std::nullopt, start};
    }

    QCoro::Task<> finish(AiRuns& runs, QString text) const {
        const Lifetime::Guard life = runs.life_.guard();
        BarSurface& b = runs.bar_;
        if (!current(b)) co_return;
        switch (custom.finish) {
        case CustomAction::Finish::show:
            b.showResults({row(text)}, std::nullopt);
            co_return;
        case CustomAction::Finish::copy: {
            // In turn behind any borrow, so a borrow that restores the clipboard cannot undo it.
            co_await runs.c_.clipboard.copy(text);
            if (!life) co_return;
            runs.c_.cue.done();
            // A run started meanwhile owns the note.
            if (current(b)) {
                b.shown()->note = name() + QStringLiteral(": copied.");
                b.render();
            }
            co_return;
        }
        case CustomAction::Finish::replace:
            co_await replace(runs, std::move(text));
            co_return;
        }
    }

    // Still for the bar it started on, and that bar still shows its text.
    bool current(const BarSurface& b) const { return wanted(b) && b.state() && b.state()->text == start; }

    static bool inFront(FocusWatch& focus, uint64_t window) {
        return !window || focus.front().window == window;
    }
    bool sourceInFront(const AiRuns& runs) const { return inFront(runs.c_.focus, window); }

    // The paste goes only to the window the text was selected in; checked again when the
    // clipboard's turn comes, which may be after another borrow.
    QCoro::Task<> replace(AiRuns& runs, QString text) const {
        const Lifetime::Guard life = runs.life_.guard();
        FocusWatch& focus = runs.c_.focus;
        BarSurface& b = runs.bar_;
        const QString movedOn =
            name() + QStringLiteral(": not replaced, the window it came from is no longer in front.");
        if (!sourceInFront(runs)) {
            b.showResults({row(text)}, movedOn);
            co_return;
        }
        const QPointF at = b.anchor();
        const FocusWindow source = focus.front();
        enum class Outcome { pasted, stale, moved } outcome = Outcome::stale;
        const bool pasted = co_await runs.c_.clipboard.insert(
            text,
            [&] {
                if (!life || !current(b)) return false;
                if (!sourceInFront(runs)) {
                    outcome = Outcome::moved;
                    return false;
                }
                outcome = Outcome::pasted;
                b.hide();
                return true;
            },
            std::chrono::milliseconds(0));
        if (!life) co_return;
        if (!pasted) {
            if (outcome == Outcome::moved && current(b)) b.showResults({row(text)}, movedOn);
            co_return;
        }
        runs.c_.replacer.pasted(at, {[focus = &focus, window = window] { return inFront(*focus, window); },
                                     Terminals::isTerminal({source.appId, source.pid, source.local})});
    }
};

void AiRuns::runCustom(const CustomAction& action) {
    if (!bar_.state() || aiBlocked()) return;
    c_.model.countUse("custom", std::nullopt);
    c_.model.setLastAI(QStringLiteral("custom:") + QString::fromStdString(action.id));
    const QString text = bar_.state()->text;
    if (!action.steps.empty() || action.finish != CustomAction::Finish::show) {
        runChain(action, text);
        return;
    }
    run(AI::task(action.prompt), QString::fromStdString(action.name), text, Action::aiAsk);
}

void AiRuns::runChain(const CustomAction& action, const QString& on) {
    const QUuid id = QUuid::createUuid();
    bar_.setAIRequest(id);
    if (BarState* st = bar_.shown()) {
        st->results.clear();
        // A diff shown for an earlier answer is not this chain's.
        st->showDiff = false;
    }
    const uint64_t window = !c_.focus.front().ours ? c_.focus.front().window : 0;
    Chain::run(*this, Chain{action, id, bar_.generation(), on, window});
}
