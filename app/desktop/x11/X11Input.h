#pragma once
// The keys and pointer of an X11 desktop, all over one connection of our own: the one
// place that picks the X11 backends. No X11 header here.

#include "base/Result.h"
#include "desktop/HotKey.h"
#include "desktop/KeyTap.h"
#include "desktop/Keystroke.h"
#include "desktop/MouseMonitor.h"
#include "desktop/Pointer.h"
#include "desktop/Workspace.h"

#include <QString>

#include <functional>
#include <memory>
#include <string>

class Workspace;
class XConnection;
class X11Keyboard;
class KeyLedger;

struct X11Input {
    std::shared_ptr<XConnection> connection;
    std::shared_ptr<X11Keyboard> keyboard;
    std::shared_ptr<KeyLedger> ledger;
    std::unique_ptr<HotKeys> hotKeys;
    std::unique_ptr<KeyTaps> keyTaps;
    std::unique_ptr<KeystrokeBackend> keystroke;
    std::unique_ptr<MouseMonitors> mouse; // also the Pointer
    Pointer* pointer = nullptr;

    // A one-line reason instead when the display or one of its extensions is missing.
    // front: the front application (for the terminal rule).
    static Result<std::unique_ptr<X11Input>, QString> open(std::function<std::optional<FrontApp>()> front);
    // The front application as the workspace reports it (not owned).
    static std::function<std::optional<FrontApp>()> frontAppOf(Workspace* workspace);

    // The macOS key code of a key event's native scan code (QKeyEvent::nativeScanCode() is
    // the server key code on X11), for recording a Shortcut; -1 for keys without one.
    int64_t macKeyCode(quint32 nativeScanCode) const;
    // The key's characters ignoring modifiers, for the same.
    std::string charactersIgnoringModifiers(quint32 nativeScanCode) const;
    ~X11Input();
};
