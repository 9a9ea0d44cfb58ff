/*
 * Opens one X connection and builds the input backends over it. They share the keyboard map, and
 * the key taps and keystrokes also share one ledger. open() gives either a complete X11Input or a
 * reason, and the key queries simply forward to the keyboard.
 */
#include "desktop/x11/X11Input.h"

#include "desktop/KeyLedger.h"
#include "desktop/Workspace.h"
#include "desktop/x11/X11HotKeys.h"
#include "desktop/x11/X11KeyTap.h"
#include "desktop/x11/X11Keyboard.h"
#include "desktop/x11/X11Keystroke.h"
#include "desktop/x11/X11Mouse.h"
#include "desktop/x11/XConnection.h"

Result<std::unique_ptr<X11Input>, QString> X11Input::open(std::function<std::optional<FrontApp>()> front) {
    auto opened = XConnection::open();
    if (!opened) return opened.error();
    const std::shared_ptr<XConnection> c = *opened;
    auto in = std::make_unique<X11Input>();
    in->connection = c;
    in->keyboard = std::make_shared<X11Keyboard>(c);
    // Returning here destroys the half-built object; its destructor copes, since reset() on a null
    // pointer does nothing.
    if (!in->keyboard->ok()) return QStringLiteral("the keyboard map of the X server could not be read");
    in->ledger = std::make_shared<KeyLedger>();
    in->hotKeys = std::make_unique<X11HotKeys>(c, in->keyboard);
    in->keyTaps = std::make_unique<X11KeyTaps>(c, in->keyboard, in->ledger);
    in->keystroke = std::make_unique<X11Keystroke>(c, in->keyboard, in->ledger, std::move(front));
    auto mouse = std::make_unique<X11Mouse>(c, in->keyboard);
    // Taken before the move below empties the local mouse; not owned, it lasts as long as
    // in->mouse.
    in->pointer = mouse.get();
    in->mouse = std::move(mouse);
    return in;
}

X11Input::~X11Input() {
    // Everything that grabs or listens goes before the connection it uses.
    mouse.reset();
    keystroke.reset();
    keyTaps.reset();
    hotKeys.reset();
    keyboard.reset();
}

std::function<std::optional<FrontApp>()> X11Input::frontAppOf(Workspace* workspace) {
    // Captures the bare pointer, so the workspace must outlive this function.
    return [workspace]() -> std::optional<FrontApp> {
        if (!workspace) return std::nullopt;
        return workspace->frontApplication();
    };
}

int64_t X11Input::macKeyCode(quint32 nativeScanCode) const {
    return keyboard->macKeyCode(nativeScanCode);
}

std::string X11Input::charactersIgnoringModifiers(quint32 nativeScanCode) const {
    return keyboard->charactersIgnoringModifiers(nativeScanCode);
}
