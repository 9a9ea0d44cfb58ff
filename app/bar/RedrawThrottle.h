#pragma once
// Spaces the redraws of a fast-changing view: the first change draws at once, later ones
// at most once per interval, and a change that had to wait is drawn when its interval
// ends, so the newest text is never left undrawn. Measured on a monotonic clock: a step of
// the wall clock can neither freeze nor flood the view. Main thread only.

#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

class RedrawThrottle {
  public:
    using Now = std::function<std::chrono::steady_clock::time_point()>;

    RedrawThrottle(std::chrono::milliseconds every, std::function<void()> draw);
    RedrawThrottle(const RedrawThrottle&) = delete;
    RedrawThrottle& operator=(const RedrawThrottle&) = delete;

    void setClock(Now now) { now_ = std::move(now); }
    // Something new waits to be drawn.
    void changed();
    // Starts afresh: no draw is due and the next change draws at once.
    void reset();
    bool waiting() const { return trailing_.isActive(); }

  private:
    void drawNow();

    const std::chrono::milliseconds every_;
    const std::function<void()> draw_;
    Now now_;
    std::optional<std::chrono::steady_clock::time_point> last_;
    QTimer trailing_;
};
