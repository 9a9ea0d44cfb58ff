#pragma once
// A clock that stands still until told, and a log that keeps its lines.

#include <QString>

#include <vector>

#include "base/Clock.h"
#include "base/Log.h"

class FakeClock : public Clock {
  public:
    Instant now() override { return at; }
    Instant at = Instants::fromUnixSeconds(1'780'000'000);
};

// Every line in `lines`; warnings and debug lines in their own lists too.
class FakeLog : public Log {
  public:
    void line(const QString& text) override { lines.push_back(text); }
    void warning(const QString& text) override {
        warnings.push_back(text);
        line(text);
    }
    void debug(const QString& text) override {
        debugs.push_back(text);
        line(text);
    }
    std::vector<QString> lines;
    std::vector<QString> warnings;
    std::vector<QString> debugs;
};
