// The user's own actions: one question about the selection, or a chain of steps (the
// prompt, then built-in actions, local edits at once and AI steps through Claude) that
// ends by showing, replacing or copying the result. A chain has its own request
// identifier and checks it, with the bar's generation, before every step and its finish.

#include "bar/BarController.h"

#include <QPointer>

#include "desktop/Clipboard.h"
#include "desktop/FocusWatch.h"
#include "desktop/KeyMap.h"
#include "desktop/Keystroke.h"
#include "desktop/SoundCue.h"
#include "model/BriselModel.h"
#include "model/Parts.h"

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

struct BarController::Chain {
    CustomAction custom;
    QUuid id;
    uint64_t bar;
    // The text the chain started on, and the window it was selected in (0: unknown).
    QString start;
    uint64_t window;

    QString name() const { return QString::fromStdString(custom.name); }
    bool wanted(const BarController& b) const { return b.aiRequest_ == id && b.generation_ == bar; }

    static QCoro::Task<> run(QPointer<BriselModel> model, Parts* parts, Chain chain) {
        const std::vector<Step> steps = stepsOf(chain.custom);
        const size_t n = steps.size();
        QString text = chain.start;
        for (size_t i = 0; i < n; ++i) {
            BarController& b = parts->bar();
            if (!chain.wanted(b)) co_return;
            const Step& step = steps[i];
            if (b.state_) {
                b.state_->note = QStringLiteral("%1: step %2 of %3, %4\u2026")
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
            ClaudeService& claude = *model->services().claude;
            std::string task;
            Action chooser = Action::aiAsk;
            if (!step.action) {
                task = AI::task(step.text.toStdString());
            } else {
                chooser = *step.action;
                const auto own = AI::task(*step.action, claude.language(), model->services().clock->now());
                task = own ? *own : AI::task(step.text.toStdString());
            }
            const AI::Answer answer =
                co_await claude.ask(task, text.toStdString(), true, claude.model(chooser), {});
            if (!model) co_return;
            BarController& after = parts->bar();
            if (!answer) {
                if (chain.wanted(after))
                    after.showResults({}, step.text + QStringLiteral(": ") +
                                              QString::fromStdString(answer.error().message()));
                co_return;
            }
            text = QString::fromStdString(answer.value());
        }
        co_await chain.finish(model, parts, text);
    }

    ResultRow row(const QString& text) const {
        return {name(), text, true, true, RowKind{}, std::nullopt, start};
    }

    QCoro::Task<> finish(QPointer<BriselModel> model, Parts* parts, QString text) const {
        BarController& b = parts->bar();
        if (!current(b)) co_return;
        const Services& s = model->services();
        switch (custom.finish) {
        case CustomAction::Finish::show:
            b.showResults({row(text)}, std::nullopt);
            co_return;
        case CustomAction::Finish::copy: {
            // In turn behind any borrow, so a borrow that restores the clipboard cannot undo it.
            co_await s.clipboard->copy(text);
            if (!model) co_return;
            s.feedback->done();
            // A run started meanwhile owns the note.
            BarController& after = parts->bar();
            if (current(after)) {
                after.state_->note = name() + QStringLiteral(": copied.");
                after.render();
            }
            co_return;
        }
        case CustomAction::Finish::replace:
            co_await replace(model, parts, std::move(text));
            co_return;
        }
    }

    // Still for the bar it started on, and that bar still shows its text.
    bool current(const BarController& b) const { return wanted(b) && b.state_ && b.state_->text == start; }

    bool sourceInFront(const Services& s) const {
        return !window || !s.focus || s.focus->front().window == window;
    }

    // The paste goes only to the window the text was selected in; checked again when the
    // clipboard's turn comes, which may be after another borrow.
    QCoro::Task<> replace(QPointer<BriselModel> model, Parts* parts, QString text) const {
        const Services& s = model->services();
        BarController& b = parts->bar();
        const QString movedOn =
            name() + QStringLiteral(": not replaced, the window it came from is no longer in front.");
        if (!sourceInFront(s)) {
            b.showResults({row(text)}, movedOn);
            co_return;
        }
        const QPointF at = b.anchor_;
        const QString appId = s.focus ? s.focus->front().appId : QString();
        enum class Outcome { pasted, stale, moved } outcome = Outcome::stale;
        const bool pasted = co_await s.clipboard->insert(
            text,
            [&] {
                if (!model || !current(parts->bar())) return false;
                if (!sourceInFront(model->services())) {
                    outcome = Outcome::moved;
                    return false;
                }
                outcome = Outcome::pasted;
                parts->bar().hide();
                return true;
            },
            std::chrono::milliseconds(0));
        if (!model) co_return;
        if (!pasted) {
            if (outcome == Outcome::moved && current(parts->bar()))
                parts->bar().showResults({row(text)}, movedOn);
            co_return;
        }
        s.feedback->done();
        std::function<void()> undo;
        // A terminal gets no undo chord (its Ctrl+Z would suspend the running program).
        if (!KeyMap::isTerminal(appId.toStdString()))
            undo = [model, chain = *this] {
                if (!model) return;
                if (chain.sourceInFront(model->services()))
                    model->services().keystroke->command(Keystroke::keyZ);
                else
                    model->services().log->line(QStringLiteral(
                        "Brisel: undo not sent: the window that took the paste is no longer in front"));
            };
        parts->bar().showUndo(at, std::move(undo));
    }
};

void BarController::runCustom(const CustomAction& action) {
    if (!state_ || aiBlocked()) return;
    model_.countUse("custom", std::nullopt);
    model_.setLastAI(QStringLiteral("custom:") + QString::fromStdString(action.id));
    if (!action.steps.empty() || action.finish != CustomAction::Finish::show) {
        runChain(action, state_->text);
        return;
    }
    run(AI::task(action.prompt), QString::fromStdString(action.name), state_->text, Action::aiAsk);
}

void BarController::runChain(const CustomAction& action, const QString& on) {
    const QUuid id = QUuid::createUuid();
    aiRequest_ = id;
    if (state_) {
        state_->results.clear();
        // A diff shown for an earlier answer is not this chain's.
        state_->showDiff = false;
    }
    const Services& s = model_.services();
    const uint64_t window = s.focus && !s.focus->front().ours ? s.focus->front().window : 0;
    Chain::run(QPointer<BriselModel>(&model_), &parts_, Chain{action, id, generation_, on, window});
}
