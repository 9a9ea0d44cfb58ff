#pragma once
// Global mouse monitors over raw XInput 2 button events on the root window, and the
// pointer as the server sees it.

#include "desktop/MouseMonitor.h"
#include "desktop/Pointer.h"
#include "desktop/x11/X11Keyboard.h"
#include "desktop/x11/XConnection.h"

#include <QRect>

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
    void onWindowEvent(const XEvent& e);
    void report(MouseEvent event, int clicks);
    // Whether a press at this root point (device pixels) was on one of our own windows,
    // judged by where they were when the server sent the press.
    bool onOwnWindow(int x, int y) const;
    // The child of the root that holds a window (itself, or the window manager's frame).
    unsigned long topOf(unsigned long window);
    void track(unsigned long window);
    bool isOurFloating(unsigned long window, bool overrideRedirect) const;

    std::shared_ptr<XConnection> c_;
    std::shared_ptr<X11Keyboard> keyboard_;
    int listener_ = 0;
    std::shared_ptr<std::map<int, Entry>> monitors_;
    int nextMonitor_ = 1;
    // The children of the root as the structure events, read in order with the presses,
    // say they are: a press is judged against the windows as they stood when it was sent,
    // not as a later query finds them after Qt moved or shrank a panel in answer to it.
    struct Top {
        QRect area;
        bool mapped = false;
        // One of our own floating windows (override-redirect: panels, toasts, menus, the
        // capture overlay), whether registered or not.
        bool ours = false;
    };
    std::map<unsigned long, Top> tops_;
    // Each registered own window and the child of the root that holds it.
    std::map<unsigned long, unsigned long> own_;
    ClickCounter clicks_;
    std::set<int> pressedOnOwn_;
    std::optional<uint32_t> leftDownTime_; // buttons whose press went to our own window
};
