#pragma once
// The bar's AI runs: one request per run, its answer streamed into a row for the actions
// that rewrite the selection and shown as rows by action at its end; the ask field's
// questions and follow-ups; the user's custom actions and chains; the suggestion and
// "Again"; the redraw throttle of streamed text. A run's outcome is wanted only while the
// bar it started for (its generation) still waits for that run's request; nothing cancels
// the request itself. Owned by the bar; main thread only.

#include <QObject>
#include <QString>
#include <QUuid>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

#include "actions/Action.h"
#include "base/Lifetime.h"
#include "model/BarState.h"
#include "records/CustomAction.h"

class BarSurface;
class Replacer;
class SessionStarter;
class BriselModel;
class ClaudeService;
class Clipboard;
class Clock;
class FocusWatch;
class Log;
class SoundCue;

class AiRuns {
  public:
    // What the runs use: Claude, the clock, the clipboard and cue of a "copy" finish, the
    // focus watch that keeps a chain's paste to its window, the model for the settings they
    // read and the uses they count, and Claude Code's sessions.
    struct Context {
        ClaudeService& claude;
        Clock& clock;
        Clipboard& clipboard;
        SoundCue& cue;
        FocusWatch& focus;
        BriselModel& model;
        SessionStarter& sessions;
        // Where a failed run says why.
        Log& log;
        // A chain's replace confirms its paste with the undo toast.
        Replacer& replacer;
        // Streamed text is drawn at most this often, spaced on a monotonic clock.
        std::chrono::milliseconds streamRedraw;
        // What a suggestion or "Again" of a built-in action runs: the bar's actions.
        std::function<void(Action)> perform;
    };

    AiRuns(Context context, BarSurface& bar);
    ~AiRuns();
    AiRuns(const AiRuns&) = delete;
    AiRuns& operator=(const AiRuns&) = delete;

    // An AI action on the text.
    void runAI(Action action, const QString& text);
    // Opens the ask field on the bar, about the selection.
    void startAsking();
    void submitAsk();
    void startFollowUp(const ResultRow& row);
    void runCustom(const CustomAction& action);

    struct Choice {
        QString name;
        std::function<void()> run;
    };
    // The last AI action or custom action chosen, which "Again" offers.
    std::optional<Choice> lastAIChoice();
    struct Suggestion {
        QString title;
        QString reason;
        std::function<void()> run;
    };
    std::optional<Suggestion> suggestion(const BarState& state);

    // The monotonic clock streamed redraws are spaced on; tests step their own.
    using SteadyNow = std::function<std::chrono::steady_clock::time_point()>;
    void setSteadyClock(SteadyNow now);

  private:
    struct AIRun;
    struct Chain;
    struct Streaming;
    // One request for the bar: its answer streams into a row or ends in rows by action.
    void run(std::string task, QString label, QString on, Action action);
    // True, with the AI-off note drawn, when the bar's application is excluded from AI.
    bool aiBlocked();
    void runChain(const CustomAction& action, const QString& on);
    Streaming& streaming();

    Context c_;
    BarSurface& bar_;
    // Lives as long as the runs: what waits checks it.
    Lifetime life_;
    std::shared_ptr<Streaming> streaming_;
};
