#pragma once
// The server's keyboard as xkbcommon sees it: key names, the text a key types, the state
// of the modifiers (followed through XKB state events, without round trips), and which
// server key codes and modifier masks stand for our keys.

#include "desktop/KeyTap.h"
#include "desktop/x11/XConnection.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct xkb_context;
struct xkb_keymap;
struct xkb_state;

class X11Keyboard {
  public:
    explicit X11Keyboard(std::shared_ptr<XConnection> connection);
    ~X11Keyboard();
    X11Keyboard(const X11Keyboard&) = delete;
    X11Keyboard& operator=(const X11Keyboard&) = delete;

    bool ok() const { return keymap_ != nullptr; }

    std::optional<unsigned> keycode(uint16_t macKeyCode) const;
    // The key an editing chord presses: the one typing the same letter in the active layout.
    std::optional<unsigned> editingKeycode(uint16_t macKeyCode) const;
    int64_t macKeyCode(unsigned keycode) const; // -1 when the key has no macOS code
    // What the key types in the current state, cut to 8 UTF-16 units.
    std::string characters(unsigned keycode) const;
    // What the key types in the active layout with no modifier held (for recording a
    // Shortcut, whose name shows the key's characters ignoring modifiers).
    std::string charactersIgnoringModifiers(unsigned keycode) const;
    Mods mods() const;
    // The core modifier mask in effect now, locks included, as a passive grab matches it.
    unsigned coreMask() const;
    // Whether the server repeats this key while it is held.
    bool repeats(unsigned keycode) const;
    // The server's key repeat: the first repeat after delayMs, then one every intervalMs.
    // Asks the server (one round trip).
    struct AutoRepeat {
        bool on = true;
        int delayMs = 660, intervalMs = 40;
    };
    AutoRepeat autoRepeat() const;

    unsigned xMask(Mods mods) const;
    Mods fromXMask(unsigned state) const;
    unsigned lockMasks() const { return LockMask | numLock_; }

    // The server combinations (lock variants included) that make up one chord or grab.
    std::vector<XConnection::KeyMask> combinations(const Chord& chord) const;
    std::vector<XConnection::KeyMask> combinations(const KeyGrab& grab) const;
    // The modifier keys held now, for clearing them before a synthetic chord.
    std::vector<unsigned> heldModifierKeys() const;

  private:
    void load();
    void onEvent(XEvent& e);

    std::shared_ptr<XConnection> c_;
    int listener_ = 0;
    xkb_context* ctx_ = nullptr;
    xkb_keymap* keymap_ = nullptr;
    xkb_state* state_ = nullptr;
    unsigned alt_ = Mod1Mask, super_ = Mod4Mask, numLock_ = Mod2Mask;
    // Character grabs by character and modifiers, for the current map and layout.
    mutable std::map<std::pair<char32_t, Mods>, std::vector<XConnection::KeyMask>> byCharacter_;
    mutable unsigned cachedLayout_ = ~0u;
};
