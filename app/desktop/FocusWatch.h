#pragma once
// Where the user's typing goes, kept current from notices (the window manager's, the
// accessibility bus's, the screen saver's), so that code running for every key press asks
// no server anything.

#include <QString>

#include <cstdint>
#include <functional>

struct FocusWindow {
    uint64_t window = 0;
    // The desktop-file id of its application ("" when unknown).
    QString appId;
    qint64 pid = 0;
    bool ours = false;
    // Its process is known on this host (see FrontApp::local).
    bool local = true;
    bool operator==(const FocusWindow&) const = default;
};

class FocusWatch {
  public:
    virtual ~FocusWatch() = default;
    // The active window as last announced.
    virtual FocusWindow front() const = 0;
    // Called after the active window changed, ours included. Every handler is kept.
    virtual void onFrontChange(std::function<void()> changed) = 0;
    // The focused element is a password field (as far as the accessibility bus tells).
    virtual bool passwordFocused() const = 0;
    virtual bool screenLocked() const = 0;
};

// No window to follow: the front is unknown and never changes.
class NoFocusWatch final : public FocusWatch {
  public:
    FocusWindow front() const override { return {}; }
    void onFrontChange(std::function<void()>) override {}
    bool passwordFocused() const override { return false; }
    bool screenLocked() const override { return false; }
};
