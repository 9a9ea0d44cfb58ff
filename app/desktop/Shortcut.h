#pragma once
// The stored value of a global key combination and the text shown for it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct Shortcut {
    int64_t keyCode = 0;   // macOS virtual key code
    int64_t modifiers = 0; // Carbon mask: command 256, shift 512, option 2048, control 4096
    std::string display;   // modifier glyphs then the key name, "⌃⌥⌘M"

    bool operator==(const Shortcut&) const = default;

    // A recorded key-down: nothing unless Control, Option or Command is held (Shift alone
    // is not enough). `characters` is the key's text ignoring modifiers.
    static std::optional<Shortcut> record(uint16_t macKeyCode, uint32_t carbonModifiers,
                                          std::string_view characters);

    // {"keyCode":…,"modifiers":…,"display":…} in that order.
    std::string toJSON() const;
    // Nothing when a key is missing or of the wrong type, or when the key code is not a
    // macOS key code or the mask holds anything but the four modifiers: such a value could
    // never be registered, or would take a plain key from every application (no Control,
    // Option or Command); the caller keeps its default.
    static std::optional<Shortcut> fromJSON(std::string_view json);

    // The name shown for a key code: "Space", "↩"… for keys without a printable character.
    static std::optional<std::string_view> keyName(uint16_t macKeyCode);

    // As a Linux desktop names the keys, modifiers from the mask then the key from the
    // stored display: {"Ctrl", "Alt", "Super", "M"}, "Return" for "↩".
    std::vector<std::string> keys() const;
    // The keys joined with "+": "Ctrl+Alt+Super+M".
    std::string text() const;
};
