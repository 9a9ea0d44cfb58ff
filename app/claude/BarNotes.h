#pragma once
// Where the Claude Code sessions tell the user something: a note on the bar while one shows,
// and the bar out of the way when work goes to a session. The bar implements it, so the
// sessions never reach up into the bar.

#include <QString>

class BarNotes {
  public:
    // Whether a bar shows now.
    virtual bool barShowing() const = 0;
    // The line in the showing bar's note.
    virtual void noteOnBar(const QString& text) = 0;
    // Before the text goes to a session's application or a terminal.
    virtual void hideBar() = 0;

  protected:
    ~BarNotes() = default;
};
