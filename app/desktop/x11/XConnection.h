#pragma once
// Our own Xlib connection for keys and pointer: raw XInput 2 events, passive grabs, XTest.
// Events are read on the main thread when the socket has data, and whatever Xlib queued
// during a reply is drained before the event loop sleeps, so nothing waits and nothing
// polls. Only the x11/ sources include this header.

#include <QSocketNotifier>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include <X11/Xlib.h>

#include "base/Result.h"

class XConnection {
  public:
    // A one-line reason instead when there is no display or it lacks XInput 2.2, XTest or
    // XKB.
    static Result<std::shared_ptr<XConnection>, QString> open();
    ~XConnection();
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;

    Display* display() const { return dpy_; }
    Window root() const { return root_; }
    int xiOpcode() const { return xiOpcode_; }
    int xkbEventBase() const { return xkbEventBase_; }
    // The XTest keyboard's device id, where our synthetic keys come from; -1 if unknown.
    int xtestKeyboard() const { return xtestKeyboard_; }

    // Each listener sees every event, in order, on the main thread.
    using Listener = std::function<void(XEvent&)>;
    int addListener(Listener listener);
    void removeListener(int id);

    // Raw XInput 2 events on the root window (XI_RawKeyPress...), counted per user.
    void wantRaw(int xiEvent, bool on);

    // Passive key grabs on the root window. Each keeps its own count, so two owners may
    // grab the same combination. grabKeys sends all, waits for the server once and
    // gives, for each, whether it was granted (BadAccess: another client holds it).
    struct KeyMask {
        unsigned keycode;
        unsigned mask;
        auto operator<=>(const KeyMask&) const = default;
    };
    std::vector<bool> grabKeys(const std::vector<KeyMask>& keys);
    void ungrabKeys(const std::vector<KeyMask>& keys);
    bool isGrabbed(const KeyMask& key) const { return grabs_.contains(key); }
    // Our own synthetic keys must reach the focused window even when we grab them: lift
    // every grab on the key while it is sent, on this same connection so the server sees
    // the order.
    std::vector<KeyMask> liftGrabs(unsigned keycode);
    void restoreGrabs(const std::vector<KeyMask>& lifted);

    // Whatever is queued, handed to the listeners now.
    void dispatch();
    // After a round trip or a write: events read meanwhile leave nothing on the socket to
    // wake us, so hand them over on the next pass of the event loop.
    void dispatchSoon();
    // Sends what is buffered; events read meanwhile are handed over on the next pass.
    void flush() {
        XFlush(dpy_);
        dispatchSoon();
    }

  private:
    XConnection() = default;
    void onError(const XErrorEvent& e);
    static int errorHandler(Display* d, XErrorEvent* e);

    Display* dpy_ = nullptr;
    Window root_ = 0;
    int xiOpcode_ = -1;
    int xkbEventBase_ = -1;
    int xtestKeyboard_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    QMetaObject::Connection aboutToBlock_;
    std::map<int, Listener> listeners_;
    int nextListener_ = 1;
    std::map<int, int> rawUsers_;
    std::map<KeyMask, int> grabs_;
    bool dispatching_ = false;
    bool dispatchScheduled_ = false;
    // Serials of the grab requests under way, and the ones refused.
    std::map<unsigned long, size_t> pendingGrabs_;
    std::vector<size_t> refused_;
};
