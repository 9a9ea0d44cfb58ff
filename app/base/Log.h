#pragma once

#include <QString>

// One line per event, for the user's terminal, journal and log file. Never given a secret,
// a selection's text or a clip.
class Log {
  public:
    virtual ~Log() = default;
    // What happened.
    virtual void line(const QString& text) = 0;
    // Why something the user asked for failed, or a note of failure they were shown.
    virtual void warning(const QString& text) { line(text); }
    // The small steps (each turn of the selection roads), kept only when asked for.
    virtual void debug(const QString& text) { line(text); }
};
