/*
 * Checks a keyboard shortcut in its three forms: the recorded key with its modifier mask, the
 * stored JSON with its glyphs, and the Linux key names shown on screen. Recording and decoding
 * both refuse a combination that has no modifier besides shift, so neither way in yields such a
 * shortcut. The on-screen text takes its modifiers from the mask and only the key's name from the
 * stored display. Most checks are tables whose rows carry a name or the display text for the
 * failure message, and the tests share no state.
 */
#include "desktop/Shortcut.h"
#include "desktop/KeyMap.h"

#include <gtest/gtest.h>

namespace {

TEST(Shortcut, RecordsModifiersInFixedOrderWithKeyNames) {
    struct Case {
        const char* name;
        uint16_t key;
        uint32_t mods;
        const char* characters;
        // The sum of one bit for each modifier: 4096 control, 2048 option, 512 shift and 256
        // command. Control, option and command together give 6400.
        int64_t modifiers;
        const char* display;
    } cases[] = {
        {"control option command M", 46, Carbon::control | Carbon::option | Carbon::command, "m", 6400,
         "⌃⌥⌘M"},
        {"shift command space", 49, Carbon::shift | Carbon::command, " ", 768, "⇧⌘Space"},
        {"option return", 36, Carbon::option, "\r", 2048, "⌥↩"},
        {"arrow keeps its glyph", 123, Carbon::control, "", 4096, "⌃←"},
        {"unnamed key shows its characters upper-cased", 33, Carbon::command, "ü", 256, "⌘Ü"},
        {"no characters at all", 122, Carbon::control | Carbon::shift, "", 4608, "⌃⇧?"},
    };
    for (const auto& c : cases) {
        auto s = Shortcut::record(c.key, c.mods, c.characters);
        ASSERT_TRUE(s) << c.name;
        EXPECT_EQ(s->keyCode, c.key) << c.name;
        EXPECT_EQ(s->modifiers, c.modifiers) << c.name;
        EXPECT_EQ(s->display, c.display) << c.name;
    }
}

// On screen the keys read as a Linux desktop names them; the stored form keeps its glyphs.
TEST(Shortcut, ShowsLinuxKeyNames) {
    // Modifier glyphs in the display are dropped, so "⌘⌃T" with mask 4096 reads Ctrl+T. If no key
    // is left after that, a question mark stands in; the key code 17 is not used to find a name.
    struct Case {
        Shortcut stored;
        const char* text;
    } cases[] = {
        {{46, 6400, "⌃⌥⌘M"}, "Ctrl+Alt+Super+M"},
        {{49, 768, "⇧⌘Space"}, "Shift+Super+Space"},
        {{36, 2048, "⌥↩"}, "Alt+Return"},
        {{123, 4096, "⌃←"}, "Ctrl+Left"},
        {{48, 4096, "⌃⇥"}, "Ctrl+Tab"},
        {{51, 256, "⌘⌫"}, "Super+Backspace"},
        {{33, 256, "⌘Ü"}, "Super+Ü"},
        {{122, 4608, "⌃⇧?"}, "Ctrl+Shift+?"},
        // The mask decides the modifiers, whatever another writer put in the display.
        {{17, 6400, "T"}, "Ctrl+Alt+Super+T"},
        {{17, 4096, "⌘⌃T"}, "Ctrl+T"},
        {{17, 4096, "⌃"}, "Ctrl+?"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.stored.text(), c.text) << c.stored.display;
    EXPECT_EQ(Shortcut({46, 6400, "⌃⌥⌘M"}).keys(), (std::vector<std::string>{"Ctrl", "Alt", "Super", "M"}));
}

TEST(Shortcut, ShiftAloneOrNoModifierIsNotAShortcut) {
    EXPECT_FALSE(Shortcut::record(0, Carbon::shift, "a"));
    EXPECT_FALSE(Shortcut::record(0, 0, "a"));
}

TEST(Shortcut, JsonRoundTripKeepsKeyOrder) {
    Shortcut s{46, 6400, "⌃⌥⌘M"};
    // Compared as exact text, so the order of the keys and the lack of spaces are part of the
    // stored form.
    EXPECT_EQ(s.toJSON(), R"({"keyCode":46,"modifiers":6400,"display":"⌃⌥⌘M"})");
    EXPECT_EQ(Shortcut::fromJSON(s.toJSON()), s);
    // Other writers may order the keys differently or write whole numbers as doubles.
    EXPECT_EQ(Shortcut::fromJSON(R"({"display":"⌃⌥⌘T","modifiers":6400.0,"keyCode":17})"),
              (Shortcut{17, 6400, "⌃⌥⌘T"}));
}

TEST(Shortcut, UnreadableStoredValuesDecodeToNothing) {
    // The two values beyond 32 bits are 2^32 + 46 and 2^32 + 6400. Cut down to 32 bits they would
    // turn into the valid 46 and 6400, so the range has to be checked before narrowing.
    struct Case {
        const char* name;
        const char* json;
    } cases[] = {
        {"missing display", R"({"keyCode":46,"modifiers":6400})"},
        {"missing key code", R"({"modifiers":6400,"display":"x"})"},
        {"display not text", R"({"keyCode":46,"modifiers":6400,"display":5})"},
        {"key code as text", R"({"keyCode":"46","modifiers":6400,"display":"x"})"},
        {"fractional key code", R"({"keyCode":46.5,"modifiers":6400,"display":"x"})"},
        {"negative key code", R"({"keyCode":-1,"modifiers":6400,"display":"x"})"},
        {"key code beyond 32 bits", R"({"keyCode":4294967342,"modifiers":6400,"display":"x"})"},
        {"key code beyond the macOS range", R"({"keyCode":128,"modifiers":6400,"display":"x"})"},
        {"negative modifiers", R"({"keyCode":46,"modifiers":-6400,"display":"x"})"},
        {"modifiers beyond 32 bits", R"({"keyCode":46,"modifiers":4294973696,"display":"x"})"},
        {"unknown modifier bit", R"({"keyCode":46,"modifiers":6401,"display":"x"})"},
        {"no modifier would take a plain key", R"({"keyCode":46,"modifiers":0,"display":"M"})"},
        {"shift only", R"({"keyCode":46,"modifiers":512,"display":"⇧M"})"},
        {"not an object", R"([46,6400,"x"])"},
        {"not JSON", "{keyCode:46"},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(Shortcut::fromJSON(c.json)) << c.name;
}

} // namespace
