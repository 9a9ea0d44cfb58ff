#pragma once

#include <QString>

// One line per event, for the user's terminal or journal. Never given a secret.
class Log {
  public:
    virtual ~Log() = default;
    virtual void line(const QString& text) = 0;
};
