#pragma once
// The bar as the Claude Code sessions use it: a note on it, its sessions panel, and hiding
// it when work goes to a session. The bar implements it, so the sessions never reach up
// into the bar.

#include <QString>

class SessionsBar {
  public:
    // Whether a bar shows now.
    virtual bool barShowing() const = 0;
    // The line in the showing bar's note.
    virtual void noteOnBar(const QString& text) = 0;
    virtual bool sessionsPanelOpen() const = 0;
    // Opens the sessions panel; `note` tells that no session runs.
    virtual void openSessionsPanel(bool none) = 0;
    virtual void closeSessionsPanel() = 0;
    // Before the text goes to a session's application or a terminal.
    virtual void hideBar() = 0;

  protected:
    ~SessionsBar() = default;
};
