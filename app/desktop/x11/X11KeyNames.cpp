/*
 * Answers key name queries from the shared keyboard map.
 */
#include "desktop/x11/X11KeyNames.h"

#include "desktop/x11/X11Keyboard.h"

std::optional<uint16_t> X11KeyNames::macKeyCode(quint32 nativeScanCode) {
    const int64_t code = keyboard_->macKeyCode(nativeScanCode);
    // Without this check, -1 would be cast to key code 65535.
    if (code < 0) return std::nullopt;
    return uint16_t(code);
}

std::string X11KeyNames::characters(quint32 nativeScanCode) {
    return keyboard_->charactersIgnoringModifiers(nativeScanCode);
}
