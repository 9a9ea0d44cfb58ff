#include "desktop/KeyTap.h"

#include <optional>

namespace {

constexpr uint16_t keyReturn = 36, keyTab = 48, keySpace = 49, keyEscape = 53, keyLeft = 123, keyRight = 124;
// Control, Option and Command of the table are Ctrl, Alt and Super; Shift does not count.
constexpr Mods commandKeys = ctrl | alt | super;

std::optional<int> digit(const std::string& characters) {
    if (characters.size() != 1 || characters[0] < '1' || characters[0] > '9') return std::nullopt;
    return characters[0] - '0';
}

} // namespace

KeyTap::BarVerdict KeyTap::barKey(const BarKeys& bar, const Press& press) {
    using Effect = BarVerdict::Effect;
    // Shift, Ctrl and the rest pressed on their own come before the chords they start.
    if (!bar.up || KeyMap::isModifierKey(press.keyCode)) return {};
    const bool plain = (press.flags & commandKeys) == 0;
    const bool command = press.flags & ctrl;
    if (const auto n = digit(press.characters); n && plain && bar.numberKeys && *n <= bar.actionCount)
        return {Effect::perform, *n - 1, true};
    switch (press.keyCode) {
    case keyReturn:
        if (command) return bar.canInsert ? BarVerdict{Effect::insert, -1, true} : BarVerdict{Effect::hide};
        return bar.hasFocus ? BarVerdict{Effect::press, -1, true} : BarVerdict{Effect::hide};
    case keySpace:
        return bar.hasFocus ? BarVerdict{Effect::press, -1, true} : BarVerdict{Effect::hide};
    case keyTab:
        if (!plain) break;
        return {(press.flags & shift) ? Effect::focusBack : Effect::focusOn, -1, true};
    case keyEscape:
        return {Effect::hide, -1, true};
    case keyLeft:
    case keyRight:
        if (!plain || !bar.hasFocus) break;
        return {press.keyCode == keyLeft ? Effect::focusBack : Effect::focusOn, -1, true};
    default:
        break;
    }
    return {Effect::hide};
}

std::vector<KeyGrab> KeyTap::grabSet(const BarKeys& bar) {
    std::vector<KeyGrab> out;
    // A character grab ignores Shift, as the table does for digits.
    for (char n = '1'; n <= '9'; ++n)
        if (barKey(bar, {-1, std::string(1, n), 0, false}).swallow) out.push_back({0, char32_t(n), 0});
    for (const uint16_t key : {keyReturn, keySpace, keyTab, keyEscape, keyLeft, keyRight})
        for (Mods m = 0; m <= allMods; ++m)
            if (barKey(bar, {key, {}, m, false}).swallow) out.push_back({key, 0, m});
    return out;
}
