#include "desktop/x11/X11Keystroke.h"

#include "desktop/Terminals.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>

namespace {
int64_t nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
} // namespace

X11Keystroke::X11Keystroke(std::shared_ptr<XConnection> connection, std::shared_ptr<X11Keyboard> keyboard,
                           std::shared_ptr<KeyLedger> ledger, std::function<std::optional<FrontApp>()> front)
    : c_(std::move(connection)), keyboard_(std::move(keyboard)), ledger_(std::move(ledger)),
      front_(std::move(front)) {}

void X11Keystroke::key(unsigned keycode, bool down) {
    if (down) ledger_->sent(keycode, nowMs());
    XTestFakeKeyEvent(c_->display(), keycode, down ? True : False, CurrentTime);
}

KeyMap::Front X11Keystroke::front() const {
    const auto app = front_ ? front_() : std::nullopt;
    if (!app || (app->id.isEmpty() && app->pid <= 0)) return KeyMap::Front::unknown;
    return Terminals::front(*app);
}

bool X11Keystroke::pastesSelection() {
    return front() == KeyMap::Front::selectionTerminal;
}

void X11Keystroke::command(uint16_t macKeyCode) {
    // Asked now, right before the keys go out: the window in front decides.
    auto chord = KeyMap::editingChord(macKeyCode, front());
    if (!chord) return;
    auto kc = keyboard_->editingKeycode(chord->macKeyCode);
    Display* d = c_->display();
    unsigned ctrlKey = XKeysymToKeycode(d, XK_Control_L), shiftKey = XKeysymToKeycode(d, XK_Shift_L);
    if (!kc || !ctrlKey || !shiftKey) return;
    // The chord has exactly its own modifiers: the user may still hold those of the hot
    // key that started this (Super+Alt), which would turn Ctrl+C into something else.
    for (unsigned held : keyboard_->heldModifierKeys())
        XTestFakeKeyEvent(d, held, False, CurrentTime);
    auto lifted = c_->liftGrabs(*kc);
    if (chord->mods & ctrl) key(ctrlKey, true);
    if (chord->mods & shift) key(shiftKey, true);
    key(*kc, true);
    key(*kc, false);
    if (chord->mods & shift) key(shiftKey, false);
    if (chord->mods & ctrl) key(ctrlKey, false);
    c_->restoreGrabs(lifted);
    c_->flush();
}

void X11Keystroke::repeat(uint16_t macKeyCode, int count) {
    auto kc = keyboard_->keycode(macKeyCode);
    if (!kc || count <= 0) return;
    // A Ctrl or Alt the user still holds would turn Backspace into "delete a word".
    for (unsigned held : keyboard_->heldModifierKeys())
        XTestFakeKeyEvent(c_->display(), held, False, CurrentTime);
    auto lifted = c_->liftGrabs(*kc);
    for (int i = 0; i < count; ++i) {
        key(*kc, true);
        key(*kc, false);
    }
    c_->restoreGrabs(lifted);
    c_->flush();
}
