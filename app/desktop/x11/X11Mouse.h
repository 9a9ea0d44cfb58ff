#pragma once
// Global mouse monitors over raw XInput 2 button events on the root window, and the
// pointer as the server sees it.

#include "desktop/MouseMonitor.h"
#include "desktop/Pointer.h"
#include "desktop/x11/X11Keyboard.h"
#include "desktop/x11/XConnection.h"

#include <map>
#include <memory>
#include <set>

class X11Mouse : public MouseMonitors, public Pointer {
  public:
    X11Mouse(std::shared_ptr<XConnection> connection, std::shared_ptr<X11Keyboard> keyboard);
    ~X11Mouse() override;

    std::unique_ptr<MouseMonitor> add(MouseEvents events, Handler handler) override;
    std::optional<uint32_t> leftDownTime() const override { return leftDownTime_; }
    void addOwnWindow(uintptr_t windowId) override;
    void removeOwnWindow(uintptr_t windowId) override;

    QPoint location() override;
    bool anyButtonPressed() override;
    Mods modifiers() override;

  private:
    // Where the pointer is on the root, in X pixels, with the buttons and modifiers held.
    struct PointerState {
        int x = 0, y = 0;
        unsigned mask = 0;
    };
    PointerState queryPointer();
    class Monitor;
    struct Entry {
        MouseEvents events;
        Handler handler;
    };
    void onEvent(XEvent& e);
    void report(MouseEvent event, int clicks);
    // The pointer over one of our own windows, and where it is (device pixels).
    bool overOwnWindow(int* x, int* y);

    std::shared_ptr<XConnection> c_;
    std::shared_ptr<X11Keyboard> keyboard_;
    int listener_ = 0;
    std::shared_ptr<std::map<int, Entry>> monitors_;
    int nextMonitor_ = 1;
    std::set<unsigned long> own_;
    ClickCounter clicks_;
    std::set<int> pressedOnOwn_;
    std::optional<uint32_t> leftDownTime_; // buttons whose press went to our own window
};
