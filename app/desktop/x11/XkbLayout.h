#pragma once
// Which server key an editing chord presses. Applications match Ctrl+C by the letter the
// key types, not by its place: the US place of Z is Y on a German layout (redo instead of
// undo) and W on a French one (closing the window). No X11 here, only xkbcommon.

#include <cstdint>
#include <optional>

struct xkb_keymap;

namespace XkbLayout {

// The server key code to press with the editing modifier for a macOS key code: for a letter,
// the key that types that letter without modifiers in `layout`; otherwise, or when no key of
// the layout types it (Cyrillic, where applications fall back to the US places), the key at
// the US place. Nothing when the keymap has neither.
std::optional<uint32_t> editingKey(xkb_keymap* keymap, uint32_t layout, uint16_t macKeyCode);

} // namespace XkbLayout
