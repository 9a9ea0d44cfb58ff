#pragma once
// Every key press of the session shown to one handler, which may swallow it.
//
// X11 cannot hold a key back while we decide, so swallowing works the other way round: the
// owner of the tap says in advance which keys it would swallow (setSwallowed, a grab set
// from grabSet) and exactly those are taken from the focused window. The handler still sees
// every key, grabbed or not, once.

#include "desktop/KeyMap.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// One key that the tap takes from the focused window.
struct KeyGrab {
    // The physical key, when character is 0.
    uint16_t macKeyCode = 0;
    // Every key that types this character in the current layout, with or without Shift
    // (the digits, whose place depends on the layout).
    char32_t character = 0;
    // The exact modifiers; for a character grab only Ctrl, Alt and Super count.
    Mods mods = 0;
    bool operator==(const KeyGrab&) const = default;
};

class KeyTap {
  public:
    struct Press {
        int64_t keyCode = -1;   // macOS virtual key code of the physical key; -1 for none
        std::string characters; // the text the key types (UTF-8, at most 8 UTF-16 units)
        // Linux modifiers held. Where the key handling speaks of Command (Command-A,
        // Command-Return), Ctrl is meant; Control, Option and Command together are Ctrl,
        // Alt and Super.
        Mods flags = 0;
        bool isOurs = false; // sent by Keystroke
        bool operator==(const Press&) const = default;
    };
    // true: the key was one to swallow. The answer cannot undo a grab after the fact, so
    // it must agree with the grab set.
    using Handler = std::function<bool(const Press&)>;

    // What the key handler would swallow depends on these.
    struct BarKeys {
        bool up = false; // an unpinned bar is shown, neither asking nor showing clips
        bool numberKeys = false;
        int actionCount = 0;
        bool hasFocus = false;  // a chip has the keyboard focus
        bool canInsert = false; // a plain-text row can be inserted with Command-Return
    };
    // What the bar's key table does with one press.
    struct BarVerdict {
        enum class Effect {
            pass,      // nothing: no bar is up, or a modifier alone
            perform,   // the action at `action` in the bar's main row
            insert,    // the first insertable plain-text row goes over the selection
            press,     // the focused chip is pressed
            focusBack, // the focus moves one chip back
            focusOn,   // the focus moves one chip on
            hide,      // the bar closes
        };
        Effect effect = Effect::pass;
        int action = -1;
        bool swallow = false;
        bool operator==(const BarVerdict&) const = default;
    };
    // The bar's key table, tried from the top. grabSet is made from it, so the keys taken
    // from the focused window are exactly the ones it swallows.
    static BarVerdict barKey(const BarKeys& bar, const Press& press);
    // Exactly the keys the bar's key table swallows for these inputs; empty when no bar is up.
    static std::vector<KeyGrab> grabSet(const BarKeys& bar);

    virtual ~KeyTap() = default;
    // Replaces the keys taken from the focused window; empty releases them all.
    virtual void setSwallowed(const std::vector<KeyGrab>& keys) = 0;
};

class KeyTaps {
  public:
    virtual ~KeyTaps() = default;
    // Nothing when no tap can be made. Dropping the tap stops it and releases its grabs.
    virtual std::unique_ptr<KeyTap> start(KeyTap::Handler handler) = 0;
};
