/*
 * Translates between stored macOS key codes and XKB key names, and decides which chord a window
 * should get. The key table backs both lookup directions, and the two chord builders ask it first,
 * so a code without a name yields no chord. Stored modifier masks pass through a bit-by-bit
 * mapping. Separately, application ids are reduced to a bare lower-case form and matched against
 * lists of terminals, which tells those pasting the clipboard from those pasting the selection.
 * The tables are constant and the functions keep no state, so they can be called in any order.
 */
#include "desktop/KeyMap.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <iterator>
#include <string>
#include <utility>

namespace {

// Each code and each name stands in the table once, which makes the two lookups inverses of each
// other. A second row for either would be ignored by one direction, since the searches stop at the
// first match.
struct Entry {
    uint16_t mac;
    // Views a string literal, so the name handed out by xkbName stays valid for the whole run.
    std::string_view xkb;
};

// US ANSI positions; ISO and JIS extras where Linux names the same key.
constexpr std::array entries{
    Entry{0, "AC01"},   Entry{1, "AC02"},   Entry{2, "AC03"},   Entry{3, "AC04"},   Entry{4, "AC06"},
    Entry{5, "AC05"},   Entry{6, "AB01"},   Entry{7, "AB02"},   Entry{8, "AB03"},   Entry{9, "AB04"},
    Entry{10, "LSGT"},  Entry{11, "AB05"},  Entry{12, "AD01"},  Entry{13, "AD02"},  Entry{14, "AD03"},
    Entry{15, "AD04"},  Entry{16, "AD06"},  Entry{17, "AD05"},  Entry{18, "AE01"},  Entry{19, "AE02"},
    Entry{20, "AE03"},  Entry{21, "AE04"},  Entry{22, "AE06"},  Entry{23, "AE05"},  Entry{24, "AE12"},
    Entry{25, "AE09"},  Entry{26, "AE07"},  Entry{27, "AE11"},  Entry{28, "AE08"},  Entry{29, "AE10"},
    Entry{30, "AD12"},  Entry{31, "AD09"},  Entry{32, "AD07"},  Entry{33, "AD11"},  Entry{34, "AD08"},
    Entry{35, "AD10"},  Entry{36, "RTRN"},  Entry{37, "AC09"},  Entry{38, "AC07"},  Entry{39, "AC11"},
    Entry{40, "AC08"},  Entry{41, "AC10"},  Entry{42, "BKSL"},  Entry{43, "AB08"},  Entry{44, "AB10"},
    Entry{45, "AB06"},  Entry{46, "AB07"},  Entry{47, "AB09"},  Entry{48, "TAB"},   Entry{49, "SPCE"},
    Entry{50, "TLDE"},  Entry{51, "BKSP"},  Entry{53, "ESC"},   Entry{54, "RWIN"},  Entry{55, "LWIN"},
    Entry{56, "LFSH"},  Entry{57, "CAPS"},  Entry{58, "LALT"},  Entry{59, "LCTL"},  Entry{60, "RTSH"},
    Entry{61, "RALT"},  Entry{62, "RCTL"},  Entry{64, "FK17"},  Entry{65, "KPDL"},  Entry{67, "KPMU"},
    Entry{69, "KPAD"},  Entry{71, "NMLK"},  Entry{75, "KPDV"},  Entry{76, "KPEN"},  Entry{78, "KPSU"},
    Entry{79, "FK18"},  Entry{80, "FK19"},  Entry{81, "KPEQ"},  Entry{82, "KP0"},   Entry{83, "KP1"},
    Entry{84, "KP2"},   Entry{85, "KP3"},   Entry{86, "KP4"},   Entry{87, "KP5"},   Entry{88, "KP6"},
    Entry{89, "KP7"},   Entry{90, "FK20"},  Entry{91, "KP8"},   Entry{92, "KP9"},   Entry{93, "AE13"},
    Entry{94, "AB11"},  Entry{95, "I129"},  Entry{96, "FK05"},  Entry{97, "FK06"},  Entry{98, "FK07"},
    Entry{99, "FK03"},  Entry{100, "FK08"}, Entry{101, "FK09"}, Entry{103, "FK11"}, Entry{105, "FK13"},
    Entry{106, "FK16"}, Entry{107, "FK14"}, Entry{109, "FK10"}, Entry{110, "COMP"}, Entry{111, "FK12"},
    Entry{113, "FK15"}, Entry{114, "INS"},  Entry{115, "HOME"}, Entry{116, "PGUP"}, Entry{117, "DELE"},
    Entry{118, "FK04"}, Entry{119, "END"},  Entry{120, "FK02"}, Entry{121, "PGDN"}, Entry{122, "FK01"},
    Entry{123, "LEFT"}, Entry{124, "RGHT"}, Entry{125, "DOWN"}, Entry{126, "UP"},
};

// The letter keys of the US layout by macOS code.
constexpr std::pair<uint16_t, char> letters[] = {
    {0, 'a'},  {1, 's'},  {2, 'd'},  {3, 'f'},  {4, 'h'},  {5, 'g'},  {6, 'z'},  {7, 'x'},  {8, 'c'},
    {9, 'v'},  {11, 'b'}, {12, 'q'}, {13, 'w'}, {14, 'e'}, {15, 'r'}, {16, 'y'}, {17, 't'}, {31, 'o'},
    {32, 'u'}, {34, 'i'}, {35, 'p'}, {37, 'l'}, {38, 'j'}, {40, 'k'}, {45, 'n'}, {46, 'm'},
};

// Matched whole against the output of bareId, so an entry must be lower case and lack the
// ".desktop" ending. A new terminal without a clipboard paste key has to go into selectionPasters
// too, or pastesClipboard answers true for it.
constexpr std::string_view terminals[] = {
    "alacritty",
    "com.gexperts.tilix",
    "com.mitchellh.ghostty",
    "cool-retro-term",
    "debian-uxterm", // Debian's own entries for xterm
    "debian-xterm",
    "deepin-terminal",
    "foot",
    "footclient",
    "gnome-terminal",
    "gnome-terminal-server",
    "guake",
    "io.elementary.terminal",
    "kitty",
    "konsole",
    "lxterminal",
    "mate-terminal",
    "org.codeberg.dnkl.foot",
    "org.gnome.console",
    "org.gnome.ptyxis",
    "org.gnome.terminal",
    "org.kde.konsole",
    "org.kde.yakuake",
    "org.wezfurlong.wezterm",
    "org.xfce.terminal",
    "qterminal",
    "rxvt",
    "rxvt-unicode", // Debian's entry for urxvt
    "sakura",
    "st",
    "st-256color",
    "terminator",
    "terminology",
    "tilda",
    "tilix",
    "urxvt",
    "uxterm",
    "wezterm",
    "x-terminal-emulator",
    "xfce4-terminal",
    "xterm",
    "yakuake",
};

// Known terminals without a clipboard paste key; the alternatives entry may be any of them.
constexpr std::string_view selectionPasters[] = {
    "debian-uxterm", "debian-xterm", "rxvt",   "rxvt-unicode",        "st",
    "st-256color",   "urxvt",        "uxterm", "x-terminal-emulator", "xterm",
};

// Families named by a prefix: urxvt's own wrappers and daemon client (urxvt-tabbed,
// urxvtc by its class), st built with other terminfo names.
constexpr std::string_view selectionPasterPrefixes[] = {"urxvt", "rxvt-unicode", "st-"};

// Expects an id already through bareId. The hyphen in "st-" keeps ids such as "steam" out, which
// is why plain "st" has to stand in both lists.
bool inFamily(const std::string& id) {
    return std::any_of(std::begin(selectionPasterPrefixes), std::end(selectionPasterPrefixes),
                       [&](std::string_view prefix) { return id.starts_with(prefix); });
}

} // namespace

namespace KeyMap {

std::optional<std::string_view> xkbName(uint16_t macKeyCode) {
    auto it =
        std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.mac == macKeyCode; });
    if (it == entries.end()) return std::nullopt;
    return it->xkb;
}

// The comparison is exact, length included: "TAB" is found, but the same name padded with NUL
// bytes to four characters is not.
std::optional<uint16_t> macKeyCode(std::string_view xkbName) {
    auto it = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.xkb == xkbName; });
    if (it == entries.end()) return std::nullopt;
    return it->mac;
}

// Bits outside the four are dropped silently here; hotKeyChord rejects them beforehand. For
// example, 4608 is control 4096 plus shift 512 and gives ctrl | shift, that is 5.
Mods fromCarbon(uint32_t m) {
    Mods mods = 0;
    if (m & Carbon::control) mods |= ctrl;
    if (m & Carbon::option) mods |= alt;
    if (m & Carbon::shift) mods |= shift;
    if (m & Carbon::command) mods |= super;
    return mods;
}

uint32_t toCarbon(Mods mods) {
    uint32_t m = 0;
    if (mods & ctrl) m |= Carbon::control;
    if (mods & alt) m |= Carbon::option;
    if (mods & shift) m |= Carbon::shift;
    if (mods & super) m |= Carbon::command;
    return m;
}

std::optional<Chord> hotKeyChord(uint32_t macKeyCode, uint32_t carbonModifiers) {
    // The range test must come before the narrowing below: 65536 cut to 16 bits would become 0 and
    // pass as the key "AC01". A mask of 0 is accepted and gives a chord without modifiers.
    if (macKeyCode > maxMacKeyCode || (carbonModifiers & ~Carbon::all) != 0) return std::nullopt;
    if (!xkbName(uint16_t(macKeyCode))) return std::nullopt;
    return Chord{uint16_t(macKeyCode), fromCarbon(carbonModifiers)};
}

std::optional<Chord> editingChord(uint16_t macKeyCode, Front front) {
    if (!xkbName(macKeyCode)) return std::nullopt;
    // An application gets Ctrl with whichever key was asked for; past this line only V can still
    // produce a chord.
    if (front == Front::application) return Chord{macKeyCode, ctrl};
    constexpr uint16_t keyV = 9;
    if (macKeyCode != keyV) return std::nullopt;
    switch (front) {
    case Front::terminal:
        return Chord{macKeyCode, Mods(ctrl | shift)};
    case Front::selectionTerminal:
        // The key changes along with the modifier: V, code 9, goes out as code 114 with Shift.
        return Chord{insertKey, shift};
    // Reached by Front::unknown, which gets plain Ctrl+V.
    default:
        return Chord{macKeyCode, ctrl};
    }
}

std::optional<char> usLetter(uint16_t macKeyCode) {
    for (const auto& [code, letter] : letters)
        if (code == macKeyCode) return letter;
    return std::nullopt;
}

// The wide parameter takes KeyTap's code unconverted, so its -1 for "no key" ends in the default
// branch. Code 63 counts as a modifier although the key table has no name for it.
bool isModifierKey(int64_t macKeyCode) {
    switch (macKeyCode) {
    case 54:
    case 55:
    case 56:
    case 57:
    case 58:
    case 59:
    case 60:
    case 61:
    case 62:
    case 63:
    case 71:
        return true;
    default:
        return false;
    }
}

namespace {

std::string bareId(std::string_view appId) {
    std::string id(appId);
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which
    // bytes beyond ASCII can be.
    std::transform(id.begin(), id.end(), id.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    // Done after lowering, so ".Desktop" is cut as well; 8 is the length of the suffix.
    // "Org.GNOME.Terminal.desktop" ends as "org.gnome.terminal".
    if (id.ends_with(".desktop")) id.resize(id.size() - 8);
    return id;
}

} // namespace

bool isTerminal(std::string_view appId) {
    const std::string id = bareId(appId);
    return std::find(std::begin(terminals), std::end(terminals), id) != std::end(terminals) || inFamily(id);
}

// False has two meanings, a terminal that pastes the selection or no terminal at all, so a caller
// needs isTerminal to tell them apart. "kitty" gives true; "xterm" fails by the list and
// "urxvt-tabbed" by its prefix.
bool pastesClipboard(std::string_view appId) {
    const std::string id = bareId(appId);
    return isTerminal(id) && !inFamily(id) &&
           std::find(std::begin(selectionPasters), std::end(selectionPasters), id) ==
               std::end(selectionPasters);
}

} // namespace KeyMap
