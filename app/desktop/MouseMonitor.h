#pragma once
// Global mouse monitors: button presses anywhere on the desktop, outside our own panels.

#include <cstdint>
#include <functional>
#include <memory>

enum MouseEvent : uint8_t { leftDown = 1, leftUp = 2, rightDown = 4, scrollWheel = 8 };
using MouseEvents = uint8_t;

// One installed monitor; dropping it removes it.
class MouseMonitor {
  public:
    virtual ~MouseMonitor() = default;
};

class MouseMonitors {
  public:
    // clicks: the click count for a left button release (2 for the release of a double
    // click), 0 for every other event. Runs on the main thread.
    using Handler = std::function<void(MouseEvent event, int clicks)>;
    virtual ~MouseMonitors() = default;
    // Nothing when the desktop gives no global mouse events.
    virtual std::unique_ptr<MouseMonitor> add(MouseEvents events, Handler handler) = 0;

    // Windows of our own (panels, by their native window id): presses on them, and the
    // release that ends such a press, are not reported.
    virtual void addOwnWindow(uintptr_t windowId) = 0;
    virtual void removeOwnWindow(uintptr_t windowId) = 0;
};
