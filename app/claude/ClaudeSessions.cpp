/*
 * Keeps the model's table of Claude Code sessions current from hook events, shows their alerts one
 * card at a time, and sends text to a session. handle() updates the table and passes an alert to
 * showAlert(), which leaves the card to showCard() on a timer; the card's callbacks lead back to
 * openFromAlert(), closeFromAlert() or decide(). These share openRequest_, the permission request
 * still owed an answer, which has to be settled before closeAlert() runs. Text goes out through
 * send(), which pastes into a session's application, or sendToClaudeCode(), which starts a run
 * through HandOver.
 */
#include "claude/ClaudeSessions.h"

#include <QDir>
#include <QPointer>

#include <algorithm>

#include <qcoro/qcorotimer.h>

#include "claude/AlertView.h"
#include "claude/BarNotes.h"
#include "claude/ClaudeCode.h"
#include "claude/HandOver.h"
#include "claude/HookAnswers.h"
#include "desktop/Applications.h"
#include "desktop/Clipboard.h"
#include "desktop/FloatingPanel.h"
#include "desktop/Notifier.h"
#include "desktop/Panels.h"
#include "desktop/Pointer.h"
#include "desktop/SoundCue.h"
#include "desktop/Workspace.h"
#include "model/BriselModel.h"
#include "model/LiveState.h"

// The panel is built from c_ because context has already been moved from; this needs c_ to be
// declared before alertPanel_.
ClaudeSessions::ClaudeSessions(Context context)
    : c_(std::move(context)), alertPanel_(std::make_unique<FloatingPanel>(c_.panels)) {}

ClaudeSessions::~ClaudeSessions() = default;

const std::vector<ClaudeSession>& ClaudeSessions::sessions() const {
    return c_.model.sessions();
}

void ClaudeSessions::setSessions(std::vector<ClaudeSession> value) {
    c_.model.setSessions(std::move(value));
}

// Drops sessions whose application has ended or that have been silent for more than 24 hours.
// Without a process id or a processRuns function, age alone decides.
void ClaudeSessions::prune() {
    const Instant cutoff = c_.clock.now() - std::chrono::seconds(86400);
    std::vector<ClaudeSession> kept;
    for (const ClaudeSession& s : sessions()) {
        if (s.appPID && c_.processRuns && !c_.processRuns(*s.appPID)) continue;
        if (s.updated < cutoff) continue;
        kept.push_back(s);
    }
    // The loop only leaves entries out, so an equal size means an unchanged table and the model is
    // not set for nothing.
    if (kept.size() != sessions().size()) setSessions(std::move(kept));
}

// Keeps the table ordered from the latest heard of to the oldest, which the eviction here and the
// choice in sendToClaudeCode() rely on. An event without a session id leaves the table alone but
// can still raise an alert.
void ClaudeSessions::handle(const ClaudeHook::Event& event) {
    if (!event.session.isEmpty()) {
        // At most kMostSessions entries whose texts are shared, not copied: the model keeps
        // the table for its observers, so an event edits a shallow copy and hands it back.
        std::vector<ClaudeSession> table = sessions();
        auto at = std::find_if(table.begin(), table.end(),
                               [&](const ClaudeSession& s) { return s.id == event.session; });
        if (event.name == QStringLiteral("SessionEnd")) {
            if (at != table.end()) table.erase(at);
        } else {
            if (at == table.end()) {
                // The least recently heard of goes: made-up sessions cannot grow the table.
                if (table.size() >= kMostSessions) table.pop_back();
                table.push_back(ClaudeSession{event.session, event.project, std::nullopt,
                                              ClaudeSession::Status::working, Instant(), std::nullopt});
                // Adding an entry can move the table's storage, so the iterator is taken anew.
                at = table.end() - 1;
            }
            ClaudeSession& s = *at;
            s.project = event.project;
            if (event.cwd) s.cwd = event.cwd;
            if (event.name == QStringLiteral("Stop"))
                s.status = ClaudeSession::Status::done;
            else if (event.name == QStringLiteral("Notification") ||
                     event.name == QStringLiteral("PermissionRequest"))
                s.status = ClaudeSession::Status::needsYou;
            else
                s.status = ClaudeSession::Status::working;
            s.updated = c_.clock.now();
            if (event.appPID) s.appPID = event.appPID;
            // Moves the entry to the front and keeps the order of the rest: [A, B, C] with C
            // updated becomes [C, A, B]. After this, s refers to whatever entry has moved into
            // that place.
            std::rotate(table.begin(), at, at + 1);
        }
        setSessions(std::move(table));
        prune();
    }
    if (event.alert) showAlert(*event.alert);
}

void ClaudeSessions::answer(const QString& request, const QString& behavior) {
    c_.hookAnswers.answer(request, behavior);
}

// The request is cleared before the answer goes out, so a second call finds nothing open and
// cannot answer it twice.
void ClaudeSessions::answerOpen(const QString& behavior) {
    if (!openRequest_) return;
    const QString request = *std::exchange(openRequest_, std::nullopt);
    answer(request, behavior);
}

void ClaudeSessions::showAlert(const ClaudeHook::Alert& alert) {
    const Instant now = c_.clock.now();
    const bool paused = c_.live.pausedUntil() && *c_.live.pausedUntil() > now;
    // A request that gets no card is still answered at once, so its hook does not sit out its
    // wait. For "ask", decisionObject() gives no decision and the question stays with Claude Code.
    if (!c_.model.claudeAlerts() || paused) {
        if (alert.requestID) answer(*alert.requestID, QStringLiteral("ask"));
        return;
    }
    // The new alert takes over the card, even if it is a mere notice, so a different request still
    // open is handed back first. The same request arriving again stays open.
    if (openRequest_ && (!alert.requestID || *alert.requestID != *openRequest_))
        answerOpen(QStringLiteral("ask"));
    openRequest_ = alert.requestID;
    ++alerts_;

    alertApp_.reset();
    pendingCard_ = alert;
    // A zero interval defers the card to the event loop. Three alerts handled before it fires only
    // overwrite pendingCard_, and one card is built, for the last.
    if (!cardTimer_) {
        cardTimer_ = std::make_unique<QTimer>();
        cardTimer_->setSingleShot(true);
        cardTimer_->setInterval(0);
        QObject::connect(cardTimer_.get(), &QTimer::timeout, [this] { showCard(); });
    }
    if (!cardTimer_->isActive()) cardTimer_->start();

    if (!alertTimer_) {
        alertTimer_ = std::make_unique<QTimer>();
        alertTimer_->setSingleShot(true);
        QObject::connect(alertTimer_.get(), &QTimer::timeout, [this] { alertTimedOut(); });
    }
    alertTimer_->start(alert.requestID ? kRequestCard : alert.finished ? kFinishedCard : kNoticeCard);
}

void ClaudeSessions::showCard() {
    if (!pendingCard_) return;
    const ClaudeHook::Alert alert = *std::exchange(pendingCard_, std::nullopt);
    std::optional<QString> appName;
    if (alert.appPID)
        if (auto app = c_.applications.application(*alert.appPID)) {
            appName = app->name;
            alertApp_ = app->pid;
        }
    const Lifetime::Guard alive = life_.guard();
    // Callbacks of a replaced card carry an older number and do nothing, so a late click cannot
    // answer the newer request. alive is tested first because alerts_ must not be read once this
    // object is gone.
    const auto latest = [alive, this, card = alerts_] { return alive && card == alerts_; };
    AlertView::Callbacks callbacks;
    callbacks.open = [latest, this] {
        if (latest()) openFromAlert();
    };
    callbacks.close = [latest, this] {
        if (latest()) closeFromAlert();
    };
    callbacks.decide = [latest, this](const QString& d) {
        if (latest()) decide(d);
    };
    auto* view = new AlertView(alert, appName, std::move(callbacks));
    view->setOpaqueCorners(!c_.panels.composites());
    alertPanel_->show(view, QPointF(c_.pointer.location()));
}

// Sends no answer itself: callers settle openRequest_ first. Clearing the pending card also covers
// an alert closed before its card was built.
void ClaudeSessions::closeAlert() {
    if (alertTimer_) alertTimer_->stop();
    if (cardTimer_) cardTimer_->stop();
    pendingCard_.reset();
    alertPanel_->orderOut();
}

// Gives the full interval the running timer was started with, not the time left.
std::optional<std::chrono::milliseconds> ClaudeSessions::alertTimeout() const {
    if (!alertTimer_ || !alertTimer_->isActive()) return std::nullopt;
    return alertTimer_->intervalAsDuration();
}

// Forgets the request without sending an answer; the hook ends without a decision at its own
// limit, 60 seconds by default.
void ClaudeSessions::alertTimedOut() {
    openRequest_.reset();
    closeAlert();
}

void ClaudeSessions::openFromAlert() {
    answerOpen(QStringLiteral("ask"));
    if (alertApp_) c_.applications.activate(*alertApp_);
    closeAlert();
}

void ClaudeSessions::closeFromAlert() {
    answerOpen(QStringLiteral("ask"));
    closeAlert();
}

void ClaudeSessions::decide(const QString& decision) {
    // A card without a pending request has no answer to give: nothing to confirm or count.
    if (!openRequest_) {
        closeAlert();
        return;
    }
    // The hook waits on the answer: it goes out before the sound and the settings write.
    answerOpen(decision);
    closeAlert();
    c_.cue.done();
    // Whatever is not "deny" counts as claudeAllow, including "always".
    c_.model.countUse(decision == QStringLiteral("deny") ? "claudeDeny" : "claudeAllow", std::nullopt);
}

// Word about an earlier request must not close the card of a newer one, hence the comparison.
void ClaudeSessions::requestGone(const QString& request) {
    if (!openRequest_ || *openRequest_ != request) return;
    openRequest_.reset();
    closeAlert();
}

void ClaudeSessions::note(const QString& text) {
    if (c_.bar.barShowing()) c_.bar.noteOnBar(text);
}

void ClaudeSessions::send(const QString& text, const ClaudeSession& session) {
    Applications& apps = c_.applications;
    if (!session.appPID || !apps.application(*session.appPID)) {
        note(QStringLiteral("That session's app has closed."));
        return;
    }
    c_.bar.hideBar();
    apps.activate(*session.appPID);
    pasteWhenInFront(text, *session.appPID);
}

// send() does not await this task, so the text is taken by value to live across the waits. After
// each wait, alive is checked before a member is used.
QCoro::Task<> ClaudeSessions::pasteWhenInFront(QString text, int32_t pid) {
    using namespace std::chrono_literals;
    const Lifetime::Guard alive = life_.guard();
    // Pasted only into the session's application: a window manager that refuses the
    // activation (focus-stealing prevention) would send the text to whatever is in front.
    constexpr auto kStep = 50ms;
    // 40 steps of 50 ms give the application about two seconds to come to the front.
    constexpr int kSteps = 40;
    bool inFront = false;
    for (int i = 0; i < kSteps && !inFront; ++i) {
        co_await QCoro::sleepFor(kStep);
        if (!alive) co_return;
        const auto front = c_.workspace.frontApplication();
        inFront = front && front->pid == pid;
    }
    if (!inFront) {
        c_.log.line(
            QStringLiteral("Brisel: the session's app did not come to the front; nothing was pasted."));
        tellNotPasted(std::move(text));
        co_return;
    }
    // The window manager names the window before the application has taken the focus.
    co_await QCoro::sleepFor(150ms);
    if (!alive) co_return;
    co_await c_.clipboard.insert(text);
    if (!alive) co_return;
    c_.cue.done();
}

QCoro::Task<> ClaudeSessions::tellNotPasted(QString text) {
    const Lifetime::Guard alive = life_.guard();
    // Left on the clipboard, so the user can paste it into the terminal by hand.
    co_await c_.clipboard.copy(text);
    if (!alive) co_return;
    const QString line = QStringLiteral("The terminal could not be brought to the front. The text is on the "
                                        "clipboard: paste it into the session yourself.");
    if (c_.bar.barShowing()) {
        note(line);
        co_return;
    }
    const bool shown = co_await c_.notifier.notify(QStringLiteral("Not sent to Claude Code"), line);
    // After the wait, alive guards the use of c_; the log is the last resort when no notification
    // was shown.
    if (!shown && alive) c_.log.line(QStringLiteral("Brisel: ") + line);
}

void ClaudeSessions::sendToClaudeCode(const QString& text, bool fix) {
    const auto claude = ClaudeCode::path();
    if (!claude) {
        note(QStringLiteral("Claude Code was not found on this computer."));
        return;
    }
    // The session of the front application, else the newest one.
    const auto front = c_.workspace.frontApplication();
    // Points into the model's own table, so it holds only until the sessions are next set.
    const ClaudeSession* chosen = nullptr;
    for (const ClaudeSession& s : sessions())
        if (front && s.appPID && qint64(*s.appPID) == front->pid) {
            chosen = &s;
            break;
        }
    if (!chosen && !sessions().empty()) chosen = &sessions().front();
    const QString folder = chosen && chosen->cwd ? *chosen->cwd : QDir::homePath();
    const Outcome started = HandOver::start(text, fix, folder, *claude);
    if (!started) {
        note(QStringLiteral("Could not start Claude Code: ") + started.error() + '.');
        return;
    }
    // The bar is hidden only after a successful start, since note() drops its text when the bar is
    // not showing.
    c_.bar.hideBar();
}
