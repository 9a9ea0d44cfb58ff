#pragma once
// A Claude service that the test plays by hand: every request waits until the test
// answers it, partial texts arrive when the test sends them, and the model comes from the
// settings as the real client takes it.

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Wake.h"
#include "claude/ClaudeClient.h"
#include "model/Services.h"
#include "services/SettingsStore.h"

class ScriptedClaude : public ClaudeService {
  public:
    struct Call {
        std::string task, text;
        bool keepEdges = false;
        Model model = Model::opus;
        Partial partial;
        std::optional<AI::Answer> answer;
        bool ended = false;
        Wake wake;
    };

    explicit ScriptedClaude(SettingsStore& settings) : settings_(settings) {}
    // Requests still out are answered with a failure, so none stays suspended.
    ~ScriptedClaude() override {
        for (size_t i = 0; i < calls.size(); ++i)
            if (!calls[i]->answer) answer(i, AI::Failure::api("The test ended."));
        QDeadlineTimer deadline(2000);
        while (open() > 0 && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }

    bool toolFound() override { return true; }
    std::string language() override { return "English"; }
    Model model(std::optional<Action> action) override { return ClaudeClient::model(action, settings_); }
    QCoro::Task<AI::Answer> ask(std::string task, std::string text, bool keepEdges, Model m,
                                Partial partial) override {
        auto call = std::make_shared<Call>();
        call->task = std::move(task);
        call->text = std::move(text);
        call->keepEdges = keepEdges;
        call->model = m;
        call->partial = std::move(partial);
        calls.push_back(call);
        while (!call->answer)
            co_await call->wake.next();
        call->ended = true;
        co_return *call->answer;
    }
    QCoro::Task<std::optional<bool>> signedIn() override { co_return std::nullopt; }
    Outcome login() override { return QStringLiteral("not here"); }

    // The whole answer so far of request i, delivered now as the real client does.
    void stream(size_t i, const std::string& soFar) {
        Call& c = *calls.at(i);
        if (c.partial && !c.answer) c.partial(soFar);
    }
    // Lets request i end with `outcome` on a later turn of the event loop.
    void answer(size_t i, AI::Answer outcome) {
        Call& c = *calls.at(i);
        c.answer = std::move(outcome);
        c.wake.after(std::chrono::milliseconds(0));
    }
    // Answers request i and waits until its caller has taken the answer.
    bool settle(size_t i, AI::Answer outcome) {
        answer(i, std::move(outcome));
        QDeadlineTimer deadline(5000);
        while (!calls.at(i)->ended && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // The caller resumes in the same turn; one more turn lets what it queued run.
        QCoreApplication::processEvents();
        return calls.at(i)->ended;
    }
    size_t open() const {
        size_t n = 0;
        for (const auto& c : calls)
            n += c->ended ? 0 : 1;
        return n;
    }

    std::vector<std::shared_ptr<Call>> calls;

  private:
    SettingsStore& settings_;
};

#include "BarRig.h"

// The bar on fakes whose Claude is scripted, and whose streamed redraws are spaced on a
// monotonic clock the test steps.
struct ScriptedRig {
    BarRig rig;
    ScriptedClaude claude{rig.store};
    std::chrono::steady_clock::time_point steady{std::chrono::hours(1)};
    BriselModel* model = nullptr;

    explicit ScriptedRig(BarController::Timings timings = {}) {
        rig.timings = timings;
        rig.make(&claude);
        model = rig.model.get();
        rig.bar->runs().setSteadyClock([this] { return steady; });
    }
    // The bar and the model go before the Claude that still answers them.
    ~ScriptedRig() { rig.reset(); }

    BarController& bar() { return *rig.bar; }
    const BarState& state() { return *rig.bar->state(); }
    // A bar for `text` selected in `app`.
    void show(const QString& text, const QString& app = QStringLiteral("org.gnome.TextEditor")) {
        rig.workspace.front = FrontApp{app, 100};
        rig.bar->show(text, QPointF(200, 200));
    }
};
