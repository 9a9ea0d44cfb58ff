/*
 * Starts from the key at the US place and, for a letter, checks what it types in the given layout,
 * scanning the keymap only when that differs.
 */
#include "desktop/x11/XkbLayout.h"

#include "desktop/KeyMap.h"

#include <xkbcommon/xkbcommon.h>

#include <string>

namespace XkbLayout {

std::optional<uint32_t> editingKey(xkb_keymap* keymap, uint32_t layout, uint16_t macKeyCode) {
    if (!keymap) return std::nullopt;
    std::optional<uint32_t> place;
    if (auto name = KeyMap::xkbName(macKeyCode)) {
        xkb_keycode_t kc = xkb_keymap_key_by_name(keymap, std::string(*name).c_str());
        if (kc != XKB_KEYCODE_INVALID) place = kc;
    }
    auto letter = KeyMap::usLetter(macKeyCode);
    if (!letter) return place;
    xkb_state* state = xkb_state_new(keymap);
    if (!state) return place;
    // No modifier is set and `layout` is locked, so lookups give the plain, lower-case symbol.
    xkb_state_update_mask(state, 0, 0, 0, 0, 0, layout);
    const xkb_keysym_t wanted = XKB_KEY_a + xkb_keysym_t(*letter - 'a');
    auto types = [&](xkb_keycode_t kc) { return xkb_state_key_get_one_sym(state, kc) == wanted; };
    std::optional<uint32_t> found;
    if (place && types(*place)) found = place; // the usual case: keep the key at its place
    // On a German layout the US place of Z types y, so the scan runs and stops at the lowest key
    // code typing z.
    for (xkb_keycode_t kc = xkb_keymap_min_keycode(keymap); !found && kc <= xkb_keymap_max_keycode(keymap);
         ++kc)
        if (types(kc)) found = kc;
    xkb_state_unref(state);
    return found ? found : place;
}

} // namespace XkbLayout
