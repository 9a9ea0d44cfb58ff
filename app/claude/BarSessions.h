#pragma once
// The Claude Code sessions as the bar uses them: a selection into a session's prompt or a
// new session, and the bar's list of the sessions. The sessions implement it, so the bar
// reaches them through this alone.

#include <QString>

#include "model/ClaudeSession.h"

class BarSessions {
  public:
    // Pastes `text` into the prompt of the session's application once it is in front.
    virtual void send(const QString& text, const ClaudeSession& session) = 0;
    // Opens the sessions panel on the bar, or closes it when open.
    virtual void showSessions() = 0;
    // Starts Claude Code in a terminal on `text`, in the folder of the best-fitting session.
    virtual void sendToClaudeCode(const QString& text, bool fix) = 0;

  protected:
    ~BarSessions() = default;
};
