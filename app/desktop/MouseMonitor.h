#pragma once
// Global mouse monitors: button presses anywhere on the desktop, outside our own panels.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

enum MouseEvent : uint8_t { leftDown = 1, leftUp = 2, rightDown = 4, scrollWheel = 8 };
using MouseEvents = uint8_t;

// One installed monitor; dropping it removes it.
class MouseMonitor {
  public:
    virtual ~MouseMonitor() = default;
};

// X reports no click counts: a press close in time and place to the one before continues
// its run (a double click is the second press of a run).
class ClickCounter {
  public:
    ClickCounter(int64_t intervalMs, int distance) : intervalMs_(intervalMs), distance_(distance) {}
    // The count of this left press.
    int press(int64_t nowMs, int x, int y);
    int count() const { return count_; }

  private:
    int64_t intervalMs_;
    int distance_;
    int count_ = 0;
    int64_t lastMs_ = 0;
    int lastX_ = 0, lastY_ = 0;
};

class MouseMonitors {
  public:
    // clicks: the click count for a left button release (2 for the release of a double
    // click), 0 for every other event. Runs on the main thread.
    using Handler = std::function<void(MouseEvent event, int clicks)>;
    virtual ~MouseMonitors() = default;
    // Nothing when the desktop gives no global mouse events.
    virtual std::unique_ptr<MouseMonitor> add(MouseEvents events, Handler handler) = 0;
    // The display server's time of the left press last reported; none when it gives none.
    // Selection owners stamp their selections with the same clock.
    virtual std::optional<uint32_t> leftDownTime() const { return std::nullopt; }

    // Windows of our own (panels, by their native window id): presses on them, and the
    // release that ends such a press, are not reported.
    virtual void addOwnWindow(uintptr_t windowId) = 0;
    virtual void removeOwnWindow(uintptr_t windowId) = 0;
};
