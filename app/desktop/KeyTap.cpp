#include "desktop/KeyTap.h"

namespace {

constexpr uint16_t keyReturn = 36, keyTab = 48, keySpace = 49, keyEscape = 53, keyLeft = 123, keyRight = 124;

// Every modifier combination within `free`, added to `fixed`.
void addAll(std::vector<KeyGrab>& out, uint16_t key, Mods fixed, Mods free) {
    for (Mods m = 0; m <= allMods; ++m)
        if ((m & ~free) == 0) out.push_back({key, 0, Mods(fixed | m)});
}

} // namespace

std::vector<KeyGrab> KeyTap::grabSet(const BarKeys& bar) {
    std::vector<KeyGrab> out;
    if (!bar.up) return out;
    if (bar.numberKeys)
        for (int n = 1; n <= 9 && n <= bar.actionCount; ++n)
            out.push_back({0, char32_t(U'0' + n), 0});
    if (bar.canInsert) addAll(out, keyReturn, ctrl, alt | shift | super);
    if (bar.hasFocus) {
        addAll(out, keyReturn, 0, alt | shift | super);
        addAll(out, keySpace, 0, allMods);
    }
    addAll(out, keyTab, 0, shift);
    addAll(out, keyEscape, 0, allMods);
    if (bar.hasFocus) {
        addAll(out, keyLeft, 0, shift);
        addAll(out, keyRight, 0, shift);
    }
    return out;
}
