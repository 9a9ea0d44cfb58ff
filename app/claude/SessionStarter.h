#pragma once
// What Claude Code's sessions take on: a selection into a session's prompt or a new session
// in a terminal, and the list of sessions made current before it is offered. The sessions
// implement it; the bar reaches them through this alone.

#include <QString>

#include "model/ClaudeSession.h"

class SessionStarter {
  public:
    // Pastes `text` into the prompt of the session's application once it is in front.
    virtual void send(const QString& text, const ClaudeSession& session) = 0;
    // Starts Claude Code in a terminal on `text`, in the folder of the best-fitting session.
    virtual void sendToClaudeCode(const QString& text, bool fix) = 0;
    // Drops the sessions whose application has quit or whose last event is a day old.
    virtual void prune() = 0;

  protected:
    ~SessionStarter() = default;
};
