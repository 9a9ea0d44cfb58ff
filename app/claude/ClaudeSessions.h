#pragma once
// The Claude Code sessions known from hook events, and the timer that closes the alert
// card; the hook events, the cards and their answers land here. Owned by the model; main
// thread only.

#include <QString>
#include <QTimer>

#include <memory>
#include <vector>

#include "model/ClaudeSession.h"

class BriselModel;

class ClaudeSessions {
  public:
    explicit ClaudeSessions(BriselModel& model);
    ~ClaudeSessions();
    ClaudeSessions(const ClaudeSessions&) = delete;
    ClaudeSessions& operator=(const ClaudeSessions&) = delete;

    // Observable, as "sessions".
    const std::vector<ClaudeSession>& sessions() const { return sessions_; }
    void setSessions(std::vector<ClaudeSession> value);
    // Drops the sessions whose application has quit or whose last event is a day old.
    void prune();

    // Pastes `text` into the prompt of the session's application.
    void send(const QString& text, const ClaudeSession& session);
    // Opens the sessions panel on the bar, or closes it when open.
    void showSessions();

  private:
    BriselModel& model_;
    std::vector<ClaudeSession> sessions_;
    std::unique_ptr<QTimer> alertTimer_;
};
