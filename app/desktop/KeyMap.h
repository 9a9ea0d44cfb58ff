#pragma once
// The one table between the macOS virtual key codes kept in stored settings and the XKB key
// names of the same physical keys, and the rules for which Linux modifiers stand for the
// stored ones. No X11 here: the X11 layer turns key names into key codes of the server.

#include <cstdint>
#include <optional>
#include <string_view>

// Linux modifiers, as a bit set.
enum Mod : uint8_t { ctrl = 1, alt = 2, shift = 4, super = 8 };
using Mods = uint8_t;
inline constexpr Mods allMods = ctrl | alt | shift | super;

// The stored (Carbon) modifier mask of a Shortcut.
namespace Carbon {
inline constexpr uint32_t command = 256, shift = 512, option = 2048, control = 4096;
inline constexpr uint32_t all = command | shift | option | control;
} // namespace Carbon

// One key with the exact modifiers held.
struct Chord {
    uint16_t macKeyCode = 0;
    Mods mods = 0;
    bool operator==(const Chord&) const = default;
};

namespace KeyMap {

// macOS virtual key codes are 7-bit.
inline constexpr int maxMacKeyCode = 127;

// The XKB key name ("AC01", "RTRN") of the physical key; nothing for codes without one
// (Fn, the volume keys, unassigned codes).
std::optional<std::string_view> xkbName(uint16_t macKeyCode);
std::optional<uint16_t> macKeyCode(std::string_view xkbName);

// A global hot key: the stored glyphs keep their meaning, so Command is Super. Nothing when
// the key has no Linux counterpart or the mask holds bits other than the four modifiers.
std::optional<Chord> hotKeyChord(uint32_t macKeyCode, uint32_t carbonModifiers);
Mods fromCarbon(uint32_t carbonModifiers);
uint32_t toCarbon(Mods mods);

// What the window in front is, for the editing chords it gets.
enum class Front {
    application,
    // A terminal that pastes the clipboard with Ctrl+Shift+V (VTE, Konsole, kitty...).
    terminal,
    // A terminal with no clipboard paste key (xterm, rxvt, st, any unknown one): Shift+Insert
    // pastes the PRIMARY selection there.
    selectionTerminal,
    // A window that cannot be named (gone, or not yet known to the window manager): it may be
    // a terminal, so it gets only the paste chord.
    unknown,
};

// An editing chord sent to the front application (Command-C, V, X, Z): Command is Ctrl.
// Terminals paste with their own chord and get nothing for the others: their Ctrl+Z and
// Ctrl+X would signal or edit the running program, and in many (xterm) Ctrl+Shift+C is Ctrl+C.
std::optional<Chord> editingChord(uint16_t macKeyCode, Front front);

// The macOS code of the key at the PC's Insert (the Help key).
inline constexpr uint16_t insertKey = 114;

// The lower-case letter the key types on a US layout; nothing for keys other than A to Z.
std::optional<char> usLetter(uint16_t macKeyCode);

// Shift, Ctrl, Alt, Super, Caps Lock, Num Lock and Fn: keys that type nothing on their own.
bool isModifierKey(int64_t macKeyCode);

// Whether a desktop-file id (or lower-case WM_CLASS) names a terminal emulator.
bool isTerminal(std::string_view appId);
// Whether it names one that pastes the clipboard with Ctrl+Shift+V.
bool pastesClipboard(std::string_view appId);

} // namespace KeyMap
