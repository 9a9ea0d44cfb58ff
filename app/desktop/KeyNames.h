#pragma once
// What a key press in one of our own windows names in stored settings: the macOS key code
// of the physical key and the text it types without modifiers, for recording a Shortcut.

#include <QtGlobal>

#include <cstdint>
#include <optional>
#include <string>

class KeyNames {
  public:
    virtual ~KeyNames() = default;
    // From QKeyEvent::nativeScanCode(); none for a key with no macOS code.
    virtual std::optional<uint16_t> macKeyCode(quint32 nativeScanCode) = 0;
    virtual std::string characters(quint32 nativeScanCode) = 0;
};

// No keyboard to read: no key names a stored key code.
class NoKeyNames final : public KeyNames {
  public:
    std::optional<uint16_t> macKeyCode(quint32) override { return std::nullopt; }
    std::string characters(quint32) override { return {}; }
};
