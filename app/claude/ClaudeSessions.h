#pragma once
// The Claude Code sessions known from hook events, the alert card that shows an event by
// the pointer on a panel of its own and the answer to the permission request it holds, and
// handing a selection to Claude Code. Made and owned by shell/App; main thread only. The bar
// is reached only through claude/BarNotes.h.

#include <QString>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "base/Lifetime.h"
#include "claude/HookEvent.h"
#include "claude/SessionStarter.h"
#include "model/ClaudeSession.h"

class Applications;
class BriselModel;
class Clipboard;
class Clock;
class FloatingPanel;
class HookAnswers;
class LiveState;
class Log;
class Notifier;
class PanelSystem;
class Pointer;
class BarNotes;
class SoundCue;
class Workspace;

class ClaudeSessions : public SessionStarter {
  public:
    // How long a card stays: a permission request, a finished task, any other notice.
    static constexpr std::chrono::milliseconds kRequestCard{58'000};
    static constexpr std::chrono::milliseconds kFinishedCard{2'000};
    static constexpr std::chrono::milliseconds kNoticeCard{5'000};

    // More sessions than anyone runs at once; past it the least recently heard of go.
    static constexpr size_t kMostSessions = 32;

    struct Context {
        // claudeAlerts read; the sessions table kept there; uses counted.
        BriselModel& model;
        // The pause.
        const LiveState& live;
        Clock& clock;
        Log& log;
        // The card's panel, where it stands, and the sound of an answer.
        PanelSystem& panels;
        Pointer& pointer;
        SoundCue& cue;
        // The sessions' applications, the answers to their requests, and the paste into them.
        Applications& applications;
        HookAnswers& hookAnswers;
        Workspace& workspace;
        Clipboard& clipboard;
        Notifier& notifier;
        // Whether a process still runs; none: every application counts as running.
        std::function<bool(int32_t pid)> processRuns;
        BarNotes& bar;
    };
    explicit ClaudeSessions(Context context);
    ~ClaudeSessions();
    ClaudeSessions(const ClaudeSessions&) = delete;
    ClaudeSessions& operator=(const ClaudeSessions&) = delete;

    // The card's own panel, fixed for the sessions' life.
    FloatingPanel& alertPanel() const { return *alertPanel_; }

    // The model's "sessions", which the menu and the windows show.
    const std::vector<ClaudeSession>& sessions() const;
    void setSessions(std::vector<ClaudeSession> value);
    // Drops the sessions whose application has quit or whose last event is a day old.
    void prune() override;

    // Applies one hook event: the session table, then its alert.
    void handle(const ClaudeHook::Event& event);
    void showAlert(const ClaudeHook::Alert& alert);
    // Stops the card's timer and takes the card off the screen at once.
    void closeAlert();
    // The card's callbacks.
    void openFromAlert();
    void closeFromAlert();
    void decide(const QString& answer);
    // The hook waiting for `request` has gone: its card closes, unanswered and uncounted.
    void requestGone(const QString& request);

    // The request of the card on screen, not yet answered.
    const std::optional<QString>& openRequest() const { return openRequest_; }
    // The running card timer's interval; none when no timer runs.
    std::optional<std::chrono::milliseconds> alertTimeout() const;
    // What the timer does when it fires: forget the request unanswered, close the card.
    void alertTimedOut();
    // Builds the card of the latest alert: on the turn after it came, so a burst of alerts
    // builds one card, the last.
    void showCard();

    // Pastes `text` into the prompt of the session's application once it is in front.
    void send(const QString& text, const ClaudeSession& session) override;
    // Opens the sessions panel on the bar, or closes it when open.
    // Starts Claude Code in a terminal on `text`, in the folder of the best-fitting session.
    void sendToClaudeCode(const QString& text, bool fix) override;

  private:
    void answer(const QString& request, const QString& behavior);
    // Forgets the open request after answering it `behavior`.
    void answerOpen(const QString& behavior);
    void note(const QString& text);
    QCoro::Task<> pasteWhenInFront(QString text, int32_t pid);
    // The text left on the clipboard and the user told: in the bar's note when one shows,
    // else in a desktop notification.
    QCoro::Task<> tellNotPasted(QString text);

    Context c_;
    const std::unique_ptr<FloatingPanel> alertPanel_;
    std::unique_ptr<QTimer> alertTimer_;
    // The alert whose card is still to be built, and the timer that builds it.
    std::optional<ClaudeHook::Alert> pendingCard_;
    std::unique_ptr<QTimer> cardTimer_;
    std::optional<QString> openRequest_;
    // The application the card's open callback brings forward.
    std::optional<int32_t> alertApp_;
    // Counts the alerts taken: a card's buttons act only while its alert is the latest, so
    // a press on a card about to be replaced never answers the request that replaces it.
    uint64_t alerts_ = 0;
    // Ends first: nothing that runs later reaches a half-destroyed owner.
    Lifetime life_;
};
