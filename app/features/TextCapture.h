#pragma once
// Reading text off the screen, as the capture hot key asks it: the caller's windows out of
// the way, a region picked, its text handed back. NoTextCapture stands in where none is set
// up.

#include <QString>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class Log;

class TextCapture {
  public:
    virtual ~TextCapture() = default;
    // Takes the caller's windows off the screen before the picture; whether one was shown.
    using Clear = std::function<bool()>;
    // The text of the region picked; none when nothing was picked or read, or a capture runs.
    virtual QCoro::Task<std::optional<QString>> capture(Clear clear) = 0;
};

// Logs that no capture is set up and reads nothing; the caller's windows stay.
class NoTextCapture : public TextCapture {
  public:
    explicit NoTextCapture(Log& log) : log_(log) {}
    QCoro::Task<std::optional<QString>> capture(Clear clear) override;

  private:
    Log& log_;
};
