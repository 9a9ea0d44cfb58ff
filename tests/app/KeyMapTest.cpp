/*
 * Checks the tables and small counters that lie between a key press and the desktop. A Mac key
 * code is turned into an XKB key name, and the names are then tried against real keymaps compiled
 * from the system's XKB data, so those tests need that data installed. On top of this come the
 * chords sent for editing, which depend on the kind of window in front and on the active layout,
 * and the set of keys the bar grabs. The remaining tests drive the ledger of sent keys, click
 * counting, keystrokes, sounds and hot keys with plain values or fakes, without a display.
 */
#include "desktop/KeyMap.h"
#include "desktop/KeyLedger.h"
#include "desktop/KeyTap.h"
#include "desktop/Keystroke.h"
#include "desktop/MouseMonitor.h"
#include "desktop/SoundCue.h"
#include "desktop/fake/FakeKeys.h"
#include "desktop/fake/FakeKeystroke.h"
#include "desktop/fake/FakeSoundCue.h"
#include "desktop/x11/XkbLayout.h"
#include "model/SettingRead.h"
#include "services/SettingsStore.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <memory>
#include <set>

namespace {

// A keymap compiled from the system's XKB data, as an X server with these layouts has it.
struct XkbDeleter {
    // One deleter with two overloads serves both the context and the keymap.
    void operator()(xkb_context* c) const { xkb_context_unref(c); }
    void operator()(xkb_keymap* k) const { xkb_keymap_unref(k); }
};
// The keymap holds its own reference to the context, so the context may be released on return. The
// result is null when the context or the keymap cannot be made, so callers check it before use.
std::unique_ptr<xkb_keymap, XkbDeleter> keymap(const char* layout, const char* variant = "") {
    // The flag keeps the XKB_DEFAULT_ environment variables out, so the user's own layout or
    // options cannot change the result.
    std::unique_ptr<xkb_context, XkbDeleter> ctx(xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES));
    xkb_rule_names names{"evdev", "pc105", layout, variant, nullptr};
    return std::unique_ptr<xkb_keymap, XkbDeleter>(
        ctx ? xkb_keymap_new_from_names(ctx.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS) : nullptr);
}

// Each pair is checked in both directions. The codes follow no order that could be computed, F1 to
// F4 being 122, 120, 99 and 118, so the pairs are written out one by one.
TEST(KeyMap, MacKeyCodesNameTheSamePhysicalKeys) {
    struct Case {
        uint16_t mac;
        const char* xkb;
    } cases[] = {{0, "AC01"},   {1, "AC02"},   {6, "AB01"},   {8, "AB03"},   {9, "AB04"},   {17, "AD05"},
                 {18, "AE01"},  {29, "AE10"},  {36, "RTRN"},  {46, "AB07"},  {48, "TAB"},   {49, "SPCE"},
                 {51, "BKSP"},  {53, "ESC"},   {76, "KPEN"},  {83, "KP1"},   {115, "HOME"}, {116, "PGUP"},
                 {117, "DELE"}, {119, "END"},  {121, "PGDN"}, {122, "FK01"}, {123, "LEFT"}, {124, "RGHT"},
                 {125, "DOWN"}, {126, "UP"},   {120, "FK02"}, {99, "FK03"},  {118, "FK04"}, {96, "FK05"},
                 {97, "FK06"},  {98, "FK07"},  {100, "FK08"}, {101, "FK09"}, {109, "FK10"}, {103, "FK11"},
                 {111, "FK12"}, {105, "FK13"}, {64, "FK17"},  {90, "FK20"},  {10, "LSGT"},  {50, "TLDE"},
                 {55, "LWIN"},  {59, "LCTL"},  {58, "LALT"},  {56, "LFSH"}};
    for (const auto& c : cases) {
        EXPECT_EQ(KeyMap::xkbName(c.mac), c.xkb) << c.mac;
        EXPECT_EQ(KeyMap::macKeyCode(c.xkb), c.mac) << c.xkb;
    }
    // Fn and unassigned codes have no Linux key.
    EXPECT_FALSE(KeyMap::xkbName(63));
    EXPECT_FALSE(KeyMap::xkbName(127));
}

// Walks all codes: a name seen twice fails the insertion into the set, and a name that leads back
// to another code fails the round trip.
TEST(KeyMap, TableIsOneToOne) {
    std::set<std::string_view> names;
    int mapped = 0;
    for (int mac = 0; mac <= KeyMap::maxMacKeyCode; ++mac)
        if (auto n = KeyMap::xkbName(uint16_t(mac))) {
            ++mapped;
            EXPECT_TRUE(names.insert(*n).second) << "two codes share " << *n;
            EXPECT_EQ(KeyMap::macKeyCode(*n), mac);
        }
    // Without this an empty table would pass, since the loop checks only the codes that have a
    // name.
    EXPECT_GT(mapped, 100);
}

TEST(KeyMap, EveryMappedKeyIsAKeyOfTheServerKeymap) {
    auto km = keymap("us");
    ASSERT_TRUE(km) << "no XKB data to compile a keymap from";
    for (int mac = 0; mac <= KeyMap::maxMacKeyCode; ++mac) {
        auto name = KeyMap::xkbName(uint16_t(mac));
        if (!name) continue;
        // The name is copied into a string because a string_view need not end in a null byte. The
        // lookup also accepts key aliases, which is why the key's own name is compared afterwards.
        xkb_keycode_t kc = xkb_keymap_key_by_name(km.get(), std::string(*name).c_str());
        ASSERT_NE(kc, XKB_KEYCODE_INVALID) << mac << " names no key: " << *name;
        // The server reports the key by its own name, which must lead back to the code.
        EXPECT_STREQ(xkb_keymap_key_get_name(km.get(), kc), std::string(*name).c_str()) << mac;
    }
}

TEST(KeyMap, HotKeysKeepTheGlyphsMeaningCommandIsSuper) {
    // 6400 is the Carbon sum of Command (256), Option (2048) and Control (4096), which become
    // Super, Alt and Ctrl.
    EXPECT_EQ(KeyMap::hotKeyChord(46, 6400), (Chord{46, Mods(ctrl | alt | super)}));
    EXPECT_EQ(KeyMap::hotKeyChord(49, Carbon::shift | Carbon::command), (Chord{49, Mods(shift | super)}));
    // Starting from all the Carbon bits, a modifier lost in either direction would show.
    EXPECT_EQ(KeyMap::toCarbon(KeyMap::fromCarbon(Carbon::all)), Carbon::all);
    EXPECT_FALSE(KeyMap::hotKeyChord(63, 6400)) << "Fn has no Linux key";
    EXPECT_FALSE(KeyMap::hotKeyChord(46, 6400 | 1024)) << "caps lock bit";
    // Cut to 16 bits this code would become 0, the key of the letter A, so the range has to be
    // checked before the code is narrowed.
    EXPECT_FALSE(KeyMap::hotKeyChord(1u << 20, 6400));
}

// The same key gives a different chord, or none, depending on what is in front. None means that
// nothing is sent, the choice wherever a Ctrl chord could act on a program running in a terminal.
TEST(KeyMap, EditingChordsUseCtrlAndTerminalsOnlyTheirPasteChord) {
    using enum KeyMap::Front;
    struct Case {
        const char* name;
        uint16_t key;
        KeyMap::Front front;
        std::optional<Chord> chord;
    } cases[] = {
        {"copy", 8, application, Chord{8, ctrl}},
        {"paste", 9, application, Chord{9, ctrl}},
        {"cut", 7, application, Chord{7, ctrl}},
        {"undo", 6, application, Chord{6, ctrl}},
        {"select all", 0, application, Chord{0, ctrl}},
        {"return", 36, application, Chord{36, ctrl}},
        // Ctrl+Shift+C is Ctrl+C to xterm and others: it would interrupt the running program.
        {"terminal copy is never sent", 8, terminal, std::nullopt},
        {"terminal paste", 9, terminal, Chord{9, Mods(ctrl | shift)}},
        {"terminal undo would suspend the job", 6, terminal, std::nullopt},
        {"terminal cut", 7, terminal, std::nullopt},
        // xterm binds no clipboard paste: Ctrl+Shift+V would type a stray "^".
        {"xterm paste", 9, selectionTerminal, Chord{KeyMap::insertKey, shift}},
        {"xterm copy", 8, selectionTerminal, std::nullopt},
        // Gone or not yet named: it may be a terminal, and a copy would interrupt its program.
        {"unknown window copy", 8, unknown, std::nullopt},
        {"unknown window undo", 6, unknown, std::nullopt},
        {"unknown window paste", 9, unknown, Chord{9, ctrl}},
        {"no such key", 63, application, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KeyMap::editingChord(c.key, c.front), c.chord) << c.name;
    for (const char* id : {"lxterminal", "org.gnome.Terminal.desktop", "org.kde.konsole", "kitty"})
        EXPECT_TRUE(KeyMap::pastesClipboard(id)) << id;
    // False covers more than the terminals that paste the selection: mousepad is no terminal at
    // all. So the answer alone does not tell what kind of window it is.
    for (const char* id : {"debian-xterm", "xterm", "UXTerm", "urxvt", "rxvt-unicode", "urxvt-tabbed",
                           "urxvtc", "st-256color", "st-meta", "x-terminal-emulator", "mousepad"})
        EXPECT_FALSE(KeyMap::pastesClipboard(id)) << id;
}

// Applications match a shortcut by the letter typed, not by the key's place. Key code 6 is the US
// place of Z, AB01, but on a German layout that key types "y", so undo has to press AD06 instead.
TEST(KeyMap, EditingChordsPressTheKeyThatTypesTheLetterInTheActiveLayout) {
    struct Case {
        const char* name;
        const char* layout;
        const char* variant;
        // Index of the active layout, counted from 0: with "us,de" a 1 picks the German one.
        uint32_t active;
        uint16_t mac;
        const char* key;
    } cases[] = {
        {"US keeps the place", "us", "", 0, Keystroke::keyZ, "AB01"},
        {"German undo: Z sits where US has Y", "de", "", 0, Keystroke::keyZ, "AD06"},
        {"French undo: Z sits where US has W", "fr", "", 0, Keystroke::keyZ, "AD02"},
        {"French select all: A sits where US has Q", "fr", "", 0, Keystroke::keyA, "AD01"},
        {"French paste keeps its place", "fr", "", 0, Keystroke::keyV, "AB04"},
        {"Dvorak copy", "us", "dvorak", 0, Keystroke::keyC, "AD08"},
        {"Dvorak paste", "us", "dvorak", 0, Keystroke::keyV, "AB09"},
        {"the second of two layouts when it is active", "us,de", "", 1, Keystroke::keyZ, "AD06"},
        {"no Latin letters: the US place", "ru", "", 0, Keystroke::keyC, "AB03"},
        {"not a letter: the place", "de", "", 0, Keystroke::keyReturn, "RTRN"},
    };
    for (const auto& c : cases) {
        auto km = keymap(c.layout, c.variant);
        ASSERT_TRUE(km) << c.name;
        EXPECT_EQ(XkbLayout::editingKey(km.get(), c.active, c.mac), xkb_keymap_key_by_name(km.get(), c.key))
            << c.name;
    }

    // The letter table: each of the 26 letters is typed by its key on a US layout.
    auto us = keymap("us");
    // The count catches letters missing from the table, which the loop would pass over in silence.
    int letters = 0;
    for (int mac = 0; mac <= KeyMap::maxMacKeyCode; ++mac)
        if (auto letter = KeyMap::usLetter(uint16_t(mac))) {
            ++letters;
            auto place =
                xkb_keymap_key_by_name(us.get(), std::string(*KeyMap::xkbName(uint16_t(mac))).c_str());
            // Points into memory owned by the keymap, so it is valid only while `us` lives.
            const xkb_keysym_t* syms = nullptr;
            ASSERT_EQ(xkb_keymap_key_get_syms_by_level(us.get(), place, 0, 0, &syms), 1) << mac;
            // The keysyms of the small letters are consecutive, so "c" is expected at XKB_KEY_a +
            // 2.
            EXPECT_EQ(syms[0], xkb_keysym_t(XKB_KEY_a + (*letter - 'a'))) << mac;
        }
    EXPECT_EQ(letters, 26);
}

TEST(KeyMap, TerminalsByDesktopIdOrClass) {
    // The ids come as reverse domain names, with a ".desktop" ending, with a suffix such as
    // "-tabbed" or in mixed case, and all of these have to be recognised.
    for (const char* id :
         {"org.gnome.Terminal", "org.kde.konsole", "xterm", "Alacritty", "kitty.desktop",
          "com.mitchellh.ghostty", "xfce4-terminal", "rxvt-unicode", "urxvt-tabbed", "URxvt", "st-256color",
          "st-meta", "foot", "footclient", "wezterm", "org.wezfurlong.wezterm"})
        EXPECT_TRUE(KeyMap::isTerminal(id)) << id;
    // Near misses: "stellarium" begins with "st" and "terminal-notes" contains "terminal", so a
    // loose match on prefix or substring would fail here. An empty id counts as no terminal.
    for (const char* id : {"org.gnome.TextEditor", "code", "firefox", "", "terminal-notes", "stellarium"})
        EXPECT_FALSE(KeyMap::isTerminal(id)) << id;
}

// The grab set against the key table, one key at a time: what it grabs is what the handler
// swallows, and nothing else.
bool grabs(const std::vector<KeyGrab>& set, uint16_t key, Mods mods) {
    // Looks for a grab by key code with exactly these modifiers; the character is 0 in such a
    // grab.
    return std::find(set.begin(), set.end(), KeyGrab{key, 0, mods}) != set.end();
}
// Digits are grabbed by the character they type, with key code 0 and no modifiers, since their
// place and their need for Shift differ between layouts.
bool grabsDigit(const std::vector<KeyGrab>& set, char32_t c) {
    return std::find(set.begin(), set.end(), KeyGrab{0, c, 0}) != set.end();
}

// Number keys, actions and focus are all on, so `up` alone has to empty the set.
TEST(KeyTapGrabSet, NothingWithoutAnUnpinnedBar) {
    EXPECT_TRUE(
        KeyTap::grabSet({.up = false, .numberKeys = true, .actionCount = 5, .hasFocus = true}).empty());
}

TEST(KeyTapGrabSet, FollowsTheBarKeyTable) {
    constexpr uint16_t ret = 36, tab = 48, space = 49, esc = 53, left = 123, right = 124, letterA = 0;
    auto plain = KeyTap::grabSet({.up = true, .numberKeys = true, .actionCount = 3});
    EXPECT_TRUE(grabsDigit(plain, U'1') && grabsDigit(plain, U'3'));
    EXPECT_FALSE(grabsDigit(plain, U'4')) << "a fourth action does not exist";
    EXPECT_TRUE(grabs(plain, tab, 0) && grabs(plain, tab, shift));
    EXPECT_FALSE(grabs(plain, tab, ctrl)) << "Ctrl+Tab hides the bar and reaches the window";
    EXPECT_TRUE(grabs(plain, esc, 0) && grabs(plain, esc, ctrl | alt | shift | super));
    EXPECT_FALSE(grabs(plain, ret, 0)) << "Return without a focus closes the bar and is typed";
    EXPECT_FALSE(grabs(plain, space, 0));
    EXPECT_FALSE(grabs(plain, ret, ctrl)) << "Ctrl+Return with nothing to insert";
    EXPECT_FALSE(grabs(plain, left, 0));
    EXPECT_FALSE(grabs(plain, letterA, 0));
    // The total rules out any grab not named above: 3 digits, Tab with and without Shift, and
    // Escape under all 16 combinations of the four modifiers.
    EXPECT_EQ(plain.size(), 3u + 2u + 16u);

    // With `numberKeys` left out the digits drop away, while focus adds Return, Space and the
    // arrows, and the row to insert adds Ctrl+Return.
    auto focused = KeyTap::grabSet({.up = true, .hasFocus = true, .canInsert = true});
    EXPECT_TRUE(grabs(focused, ret, 0) && grabs(focused, ret, shift | alt));
    EXPECT_TRUE(grabs(focused, ret, ctrl) && grabs(focused, ret, ctrl | shift));
    EXPECT_TRUE(grabs(focused, space, ctrl | super));
    EXPECT_TRUE(grabs(focused, left, 0) && grabs(focused, right, shift));
    EXPECT_FALSE(grabs(focused, left, ctrl)) << "Ctrl+Left moves by word in the application";
    EXPECT_FALSE(grabsDigit(focused, U'1')) << "number keys are off";
}

TEST(KeyTapGrabSet, AtMostNineDigitsAndNoDuplicates) {
    // Twenty actions are more than the digit keys can reach. Focus and a row to insert are on
    // together because both add grabs of Return, where a duplicate is most likely.
    auto set = KeyTap::grabSet(
        {.up = true, .numberKeys = true, .actionCount = 20, .hasFocus = true, .canInsert = true});
    EXPECT_TRUE(grabsDigit(set, U'9'));
    EXPECT_FALSE(grabsDigit(set, U'0'));
    for (size_t i = 0; i < set.size(); ++i)
        for (size_t j = i + 1; j < set.size(); ++j)
            EXPECT_FALSE(set[i] == set[j]) << i << " " << j;
}

// `sent` notes a key with its time in milliseconds; `take` asks whether an arriving key is one of
// those and strikes it out if so. Keys may be taken in another order than they were sent, as 38 is
// here before 55.
TEST(KeyLedger, MarksOnlyKeysWeSentAndForgetsStaleOnes) {
    KeyLedger l;
    l.sent(55, 1000);
    l.sent(38, 1001);
    EXPECT_FALSE(l.take(40, 1002)) << "a key we did not send";
    EXPECT_TRUE(l.take(38, 1002)) << "a user key may come first";
    EXPECT_TRUE(l.take(55, 1003));
    EXPECT_FALSE(l.take(55, 1004)) << "each sent key is ours once";
    l.sent(55, 1000);
    EXPECT_FALSE(l.take(55, 1000 + KeyLedger::maxAgeMs + 1)) << "a key that never came back expires";
    // All entries carry the same time, so none is stale and only the limit on their number can
    // keep the ledger small.
    for (int i = 0; i < 1000; ++i)
        l.sent(10, 5000);
    EXPECT_LE(l.size(), KeyLedger::maxEntries);
}

// A run goes on while a press is at most 400 ms and 5 units from the one before. The third press
// comes 600 ms after the first but 300 ms after the second, so it counts 3; the next comes 500 ms
// later and the last lies 18 units away, so each starts again at 1.
TEST(ClickCounter, CountsRunsCloseInTimeAndPlace) {
    ClickCounter c(400, 5);
    EXPECT_EQ(c.press(1000, 10, 10), 1);
    EXPECT_EQ(c.press(1300, 12, 9), 2);
    EXPECT_EQ(c.press(1600, 12, 9), 3);
    EXPECT_EQ(c.press(2100, 12, 9), 1) << "too late";
    EXPECT_EQ(c.press(2200, 30, 9), 1) << "too far";
}

TEST(Keystroke, ForwardsToTheBackendAndDropsNegativeCounts) {
    FakeKeystroke fake;
    Keystroke keys(&fake);
    keys.command(Keystroke::keyV);
    keys.backspace(3);
    keys.left(0);
    keys.left(-2);
    keys.left(1);
    using Op = FakeKeystroke::Sent::Op;
    // The counts 0 and -2 leave no entry at all. Codes 9, 51 and 123 are V, Backspace and Left.
    std::vector<FakeKeystroke::Sent> want{{Op::command, 9, 1}, {Op::repeat, 51, 3}, {Op::repeat, 123, 1}};
    EXPECT_EQ(fake.sent, want);
    Keystroke none;
    none.command(Keystroke::keyV); // without a backend: nothing, and no crash
}

TEST(SoundCue, PlaysOnlyWhenSoundsAreOn) {
    FakeSoundCue fake;
    QTemporaryDir dir;
    SettingsStore store(dir.path());
    SoundCue(&fake).done();
    EXPECT_TRUE(fake.played.empty()) << "without the setting sounds are off";
    SoundCue(nullptr, [] { return true; }).done(); // without a backend: nothing, and no crash

    // From the settings store, read at every cue with the setting's own default.
    SoundCue cue(&fake, [&store] { return BriselModel::read<Setting::sounds>(store); });
    cue.done();
    EXPECT_TRUE(fake.played.empty()) << "a missing \"sounds\" key reads as off";
    store.setBool("sounds", false);
    cue.done();
    EXPECT_TRUE(fake.played.empty());
    store.setBool("sounds", true);
    cue.done();
    ASSERT_EQ(fake.played.size(), 1u);
    EXPECT_EQ(fake.played[0].first, "complete");
    EXPECT_EQ(fake.played[0].second, 0.25);
}

// The refused attempt in the middle uses up id 2, so the next key gets 3. The returned handle owns
// the registration: after `a.reset()` the same press finds nothing and `runs` stays at 1.
TEST(FakeHotKeys, IdsAreSpentOnRefusalAndReleaseUnregisters) {
    FakeHotKeys keys;
    keys.refused.insert({17, 6400});
    int runs = 0;
    auto a = keys.create(46, 6400, [&] { ++runs; });
    ASSERT_TRUE(a);
    EXPECT_EQ(a->id(), 1u);
    EXPECT_FALSE(keys.create(17, 6400, [&] { ++runs; }));
    EXPECT_FALSE(keys.press(17, 6400));
    auto b = keys.create(45, 6400, [] {});
    EXPECT_EQ(b->id(), 3u);
    EXPECT_TRUE(keys.press(46, 6400));
    a.reset();
    EXPECT_FALSE(keys.press(46, 6400));
    EXPECT_EQ(runs, 1);
}

} // namespace
