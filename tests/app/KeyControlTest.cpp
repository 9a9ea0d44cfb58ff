// The bar driven from the keyboard: the key table's answer is the grab set, for every bar
// state, key and modifier combination; modifiers alone pass by; the table's rows.
#include <gtest/gtest.h>

#include "ModelFakes.h"

namespace {

// Declares `rig` before `m`, so the fakes are destroyed after the app that was made from them. `m`
// is replaced by the app from `rig.make()` only once the rig is filled in.
struct Keys {
    ModelRig rig;
    TestApp m;
    Keys() {
        // The front application is set before the app is made and started, so whatever reads it at
        // the start already finds one.
        rig.workspace.front = FrontApp{QStringLiteral("org.example.Editor"), 42};
        m = rig.make();
        m.start();
    }
    // Hands the press straight to the key handler; the result says whether the handler swallowed
    // it, which is what the tests compare with the grab set.
    bool press(KeyTap::Press p) { return rig.keyTaps.press(p); }
};

// Whether the grab set takes this press from the focused window.
bool grabbed(const std::vector<KeyGrab>& grabs, const KeyTap::Press& p) {
    for (const KeyGrab& g : grabs) {
        // A grab by character ignores Shift: on a layout that types "2" with Shift, the press has
        // the Shift flag while the grab has no modifiers, and the two must still match. A grab by
        // key code needs exactly its modifiers, so Tab and Shift+Tab are two separate grabs.
        if (g.character != 0) {
            if (p.characters == std::string(1, char(g.character)) && Mods(p.flags & ~shift) == g.mods)
                return true;
        } else if (p.keyCode == g.macKeyCode && p.flags == g.mods) {
            return true;
        }
    }
    return false;
}

// `make` runs again before each single press, on a bar just hidden and with number keys on, so it
// has to build its whole state itself.
struct BarSetup {
    const char* name;
    std::function<void(TestApp&)> make;
};

// The fields are given by position, so reordering the members of ResultRow would change what this
// row means.
ResultRow insertable() {
    return {QStringLiteral("Fix"), QStringLiteral("fixed text"), true, true, {}, {}, {}};
}

} // namespace

// Tries every setup with every key under every modifier value and compares two independent
// answers: the set read from the bar and what the handler did. A key grabbed but not swallowed
// would be lost to the window; one swallowed but not grabbed would show that the two tables have
// drifted apart.
TEST(KeyControl, TheKeyHandlerSwallowsExactlyTheKeysThatAreGrabbed) {
    const std::vector<BarSetup> setups = {
        {"no bar", [](TestApp&) {}},
        {"bar",
         [](TestApp& m) {
             m.bar().show(QStringLiteral("plain words to read"), {100, 100});
         }},
        {"focus",
         [](TestApp& m) {
             m.bar().show(QStringLiteral("plain words to read"), {100, 100});
             m.bar().moveFocus(+1);
         }},
        {"insert row",
         [](TestApp& m) {
             m.bar().show(QStringLiteral("plain words to read"), {100, 100});
             m.bar().showResults({insertable()}, std::nullopt);
         }},
        {"number keys off",
         [](TestApp& m) {
             m->setNumberKeys(false);
             m.bar().show(QStringLiteral("plain words to read"), {100, 100});
         }},
        {"pinned",
         [](TestApp& m) {
             m.bar().show(QStringLiteral("plain words to read"), {100, 100});
             m.bar().setPinned(true);
         }},
        {"clips open",
         [](TestApp& m) {
             m.bar().show(QStringLiteral("plain words to read"), {100, 100});
             m.bar().toggle(BarState::Sub::clips);
         }},
    };
    struct Key {
        int64_t code;
        std::string characters;
    };
    // Mac key codes with the text they type. Left and Right (123, 124), Shift (56), Control (59)
    // and Home (115) type none, so only their code can tell them apart.
    const std::vector<Key> keys = {{18, "1"},  {19, "2"},    {25, "9"}, {36, "\r"}, {49, " "},
                                   {48, "\t"}, {53, "\x1b"}, {123, ""}, {124, ""},  {0, "a"},
                                   {56, ""},   {59, ""},     {115, ""}};
    for (const BarSetup& setup : setups) {
        Keys k;
        for (const Key& key : keys)
            for (Mods mods = 0; mods <= allMods; ++mods) {
                // Every press starts from the same bar: the one before may have closed it.
                k.m.bar().hide();
                // The "number keys off" setup changes a setting of the app, which hiding the bar
                // does not undo.
                k.m->setNumberKeys(true);
                setup.make(k.m);
                // Read before the press, because the press may close the bar and so change the
                // set.
                const std::vector<KeyGrab> grabs = k.m.bar().grabs();
                const KeyTap::Press p{key.code, key.characters, mods, false};
                EXPECT_EQ(k.press(p), grabbed(grabs, p))
                    << setup.name << ", key " << key.code << ", mods " << int(mods);
            }
    }
}

// Asks the table directly, without an app. A verdict holds the effect, the action's index counted
// from 0 (so "2" gives 1, and -1 stands for no action) and whether the key is swallowed. A bare
// `{Effect::hide}` closes the bar and lets the key through to the window; an empty verdict does
// neither.
TEST(KeyControl, TheKeyTableRows) {
    using Effect = KeyTap::BarVerdict::Effect;
    // Three actions, so that "2" has one to run and "5" does not.
    const KeyTap::BarKeys up{.up = true, .numberKeys = true, .actionCount = 3};
    KeyTap::BarKeys focused = up;
    focused.hasFocus = true;
    // Has no focus, which shows that Ctrl+Return depends on the row alone.
    KeyTap::BarKeys insert = up;
    insert.canInsert = true;
    struct Row {
        const char* what;
        KeyTap::BarKeys bar;
        KeyTap::Press press;
        KeyTap::BarVerdict verdict;
    };
    const std::vector<Row> rows = {
        {"2 runs the second action", up, {19, "2", 0}, {Effect::perform, 1, true}},
        {"2 with Shift (a layout's digit row)", up, {19, "2", shift}, {Effect::perform, 1, true}},
        {"5 beyond the actions closes", up, {23, "5", 0}, {Effect::hide}},
        {"2 with Ctrl closes", up, {19, "2", ctrl}, {Effect::hide}},
        {"Return without focus closes", up, {36, "\r", 0}, {Effect::hide}},
        {"Return with focus presses", focused, {36, "\r", 0}, {Effect::press, -1, true}},
        {"Space with focus presses", focused, {49, " ", alt}, {Effect::press, -1, true}},
        {"Ctrl+Return inserts", insert, {36, "\r", ctrl | shift}, {Effect::insert, -1, true}},
        {"Ctrl+Return without a row closes", focused, {36, "\r", ctrl}, {Effect::hide}},
        {"Tab moves on", up, {48, "\t", 0}, {Effect::focusOn, -1, true}},
        {"Shift+Tab moves back", up, {48, "\t", shift}, {Effect::focusBack, -1, true}},
        {"Ctrl+Tab closes", up, {48, "\t", ctrl}, {Effect::hide}},
        {"Escape closes and is swallowed", up, {53, "\x1b", super}, {Effect::hide, -1, true}},
        {"Left without focus closes", up, {123, "", 0}, {Effect::hide}},
        {"Right with focus moves on", focused, {124, "", 0}, {Effect::focusOn, -1, true}},
        {"a letter closes", up, {0, "a", 0}, {Effect::hide}},
        {"Shift alone passes by", up, {56, "", shift}, {}},
        {"Ctrl alone passes by", focused, {59, "", ctrl}, {}},
        {"Caps Lock passes by", up, {57, "", 0}, {}},
        {"no bar: nothing", {}, {53, "\x1b", 0}, {}},
    };
    for (const Row& r : rows)
        EXPECT_EQ(KeyTap::barKey(r.bar, r.press), r.verdict) << r.what;
}

TEST(KeyControl, ModifiersAloneLeaveTheBarSoCtrlReturnAndShiftTabCanBeTyped) {
    Keys k;
    k.m.bar().show(QStringLiteral("plain words to read"), {100, 100});
    k.m.bar().showResults({insertable()}, std::nullopt);
    // Ctrl and Shift arrive as presses of their own before the key they modify. If either closed
    // the bar, the rest of the chord would find nothing to act on.
    EXPECT_FALSE(k.press({59, "", ctrl}));
    EXPECT_FALSE(k.press({56, "", shift}));
    EXPECT_TRUE(k.m.bar().visible());
    EXPECT_TRUE(k.press({48, "\t", shift}));
    EXPECT_TRUE(k.m.bar().visible());
    // Moving back from no focus lands two past the number of actions less one: with three actions
    // the index is 4. The count is asked of the bar, so the test holds for whatever actions this
    // text offers.
    EXPECT_EQ(k.m.bar().focus(),
              std::optional<int>(int(k.m.bar().barActions(*k.m.bar().state()).size()) + 1));
}

TEST(KeyControl, ANumberKeyRunsItsActionAfterTheHandlerReturnedAndEscapeCloses) {
    Keys k;
    k.m.bar().show(QStringLiteral("plain words to read"), {100, 100});
    // The log's length is the measure: unchanged right after the press, longer once the event loop
    // has turned.
    const size_t before = k.rig.log.lines.size();
    EXPECT_TRUE(k.press({19, "2", 0}));
    // Nothing ran inside the handler: the action (and any use it saves) waits a turn.
    EXPECT_EQ(k.rig.log.lines.size(), before);
    EXPECT_TRUE(QTest::qWaitFor([&] { return k.rig.log.lines.size() > before; }));
    k.m.bar().show(QStringLiteral("plain words to read"), {100, 100});
    EXPECT_TRUE(k.press({53, "\x1b", 0}));
    EXPECT_FALSE(k.m.bar().visible());
    // A key of our own is neither swallowed nor acted on.
    k.m.bar().show(QStringLiteral("plain words to read"), {100, 100});
    // The fourth field marks a press that Brisel sent itself. This is the same Escape that closed
    // the bar above, so the mark alone makes the difference.
    EXPECT_FALSE(k.press({53, "\x1b", 0, true}));
    EXPECT_TRUE(k.m.bar().visible());
}

// The keys typed into the bar's clipboard panel pass the bar, and no snippet is watched
// meanwhile.
TEST(KeyControl, TypingIntoTheClipboardPanelExpandsNoSnippet) {
    Keys k;
    k.m->setSnippets({Snippet(";shrug", "¯\\_(ツ)_/¯")});
    k.m.bar().show(QStringLiteral("words"), {10, 10});
    k.m.bar().toggle(BarState::Sub::clips);
    // The code is -1, so these presses are known by their characters only. After the "x" they
    // spell the whole trigger, which would expand if snippets were being watched.
    for (const char* c : {"x", ";", "s", "h", "r", "u", "g"})
        EXPECT_FALSE(k.press({-1, c, 0})) << c;
    // Gives a delayed expansion time to show itself; without the wait the checks below could pass
    // too early.
    QTest::qWait(250);
    EXPECT_TRUE(k.rig.keys.sent.empty());
    EXPECT_TRUE(k.rig.pasteboard.writes.empty());
    EXPECT_EQ(k.m.app().snippets().typed(), "");
}
