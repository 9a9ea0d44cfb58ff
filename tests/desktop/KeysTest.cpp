// Hot keys, the key tap and synthetic keys against a real X server, with a real win->
#include "DesktopTestWindow.h"

#include "desktop/KeyTap.h"
#include "desktop/Keystroke.h"
#include "desktop/Shortcut.h"
#include "desktop/x11/X11Input.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QtCore/qtestsupport_core.h>

#include <gtest/gtest.h>

#include "DesktopSupport.h"

#include <X11/keysym.h>

#include <algorithm>

namespace {

// Core modifier masks (X.h would bring macros that clash with gtest).
constexpr unsigned ControlMask = 1u << 2, Mod1Mask = 1u << 3, Mod4Mask = 1u << 6;

class Keys : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!haveDisplay()) GTEST_SKIP() << "no X display: desktop tests need one (DISPLAY)";
        auto opened = X11Input::open([this] {
            return std::optional(FrontApp{QString::fromStdString(frontApp), 0});
        });
        ASSERT_TRUE(opened) << opened.error().toStdString();
        input = std::move(opened).value();
        ASSERT_TRUE(user.ok());
        win = std::make_unique<DesktopTestWindow>();
        ASSERT_TRUE(win->showAndFocus()) << "the test window did not get the focus";
        keystroke = std::make_unique<Keystroke>(input->keystroke.get());
    }

    // A tap that records every press and swallows what the grab set says.
    std::unique_ptr<KeyTap> recordingTap() {
        return input->keyTaps->start([this](const KeyTap::Press& p) {
            presses.push_back(p);
            return false;
        });
    }

    std::unique_ptr<X11Input> input;
    std::unique_ptr<Keystroke> keystroke;
    std::string frontApp = "org.example.Editor";
    TestUser user;
    std::unique_ptr<DesktopTestWindow> win; // made in SetUp: a QWidget needs the display
    std::vector<KeyTap::Press> presses;
};

TEST_F(Keys, HotKeyRunsItsHandlerReachesNoWindowAndStopsWhenReleased) {
    int runs = 0;
    auto key = input->hotKeys->create(46, 6400, [&] { ++runs; }); // ⌃⌥⌘M
    ASSERT_TRUE(key);
    user.tap(XK_m, {XK_Control_L, XK_Alt_L, XK_Super_L});
    EXPECT_TRUE(QTest::qWaitFor([&] { return runs == 1; }));
    QTest::qWait(quietMs);
    EXPECT_FALSE(win->keysReceived().contains(Qt::Key_M)) << "the grabbed key reached the window";

    // With CapsLock on the combination is the same hot key.
    user.tap(XK_Caps_Lock);
    user.tap(XK_m, {XK_Control_L, XK_Alt_L, XK_Super_L});
    EXPECT_TRUE(QTest::qWaitFor([&] { return runs == 2; }));
    user.tap(XK_Caps_Lock);

    key.reset();
    win->clearKeys();
    user.tap(XK_m, {XK_Control_L, XK_Alt_L, XK_Super_L});
    EXPECT_TRUE(QTest::qWaitFor([&] { return win->keysReceived().contains(Qt::Key_M); }))
        << "a released hot key still holds its combination";
    EXPECT_EQ(runs, 2);
}

TEST_F(Keys, HeldHotKeyRunsOnceThoughTheKeyRepeats) {
    int runs = 0;
    auto key = input->hotKeys->create(46, 6400, [&] { ++runs; });
    ASSERT_TRUE(key);
    for (auto m : {XK_Control_L, XK_Alt_L, XK_Super_L})
        user.hold(m, true);
    user.hold(XK_m, true);
    QTest::qWait(1200); // past the server's repeat delay
    user.hold(XK_m, false);
    for (auto m : {XK_Control_L, XK_Alt_L, XK_Super_L})
        user.hold(m, false);
    QTest::qWait(quietMs);
    EXPECT_EQ(runs, 1);
    user.tap(XK_m, {XK_Control_L, XK_Alt_L, XK_Super_L});
    EXPECT_TRUE(QTest::qWaitFor([&] { return runs == 2; })) << "the next press is a new one";
}

TEST_F(Keys, CombinationHeldByAnotherProgramGivesNoHotKey) {
    ASSERT_TRUE(user.grab(XK_t, ControlMask | Mod1Mask | Mod4Mask));
    int runs = 0;
    EXPECT_FALSE(input->hotKeys->create(17, 6400, [&] { ++runs; })); // ⌃⌥⌘T
    auto other = input->hotKeys->create(45, 6400, [] {});
    ASSERT_TRUE(other) << "a refusal must not poison later hot keys";
    EXPECT_EQ(other->id(), 2u) << "the refused one spent its id";
    user.tap(XK_t, {XK_Control_L, XK_Alt_L, XK_Super_L});
    QTest::qWait(quietMs);
    EXPECT_EQ(runs, 0);
}

TEST_F(Keys, TapSeesEveryKeyAndSwallowsExactlyTheGrabSet) {
    auto tap = recordingTap();
    ASSERT_TRUE(tap);
    tap->setSwallowed(KeyTap::grabSet({.up = true, .numberKeys = true, .actionCount = 3}));
    for (auto sym : {XK_1, XK_a, XK_5, XK_Escape, XK_2})
        user.tap(sym);
    user.tap(XK_b, {XK_Shift_L});
    ASSERT_TRUE(QTest::qWaitFor([&] { return win->line()->text() == "a5B"; }))
        << "the window got \"" << win->line()->text().toStdString() << "\"";
    EXPECT_FALSE(win->keysReceived().contains(Qt::Key_Escape));

    std::vector<std::pair<int64_t, std::string>> seen;
    for (const auto& p : presses)
        if (p.keyCode != 56) seen.push_back({p.keyCode, p.characters}); // 56: Shift itself
    std::vector<std::pair<int64_t, std::string>> want{{18, "1"},    {0, "a"},  {23, "5"},
                                                      {53, "\x1b"}, {19, "2"}, {11, "B"}};
    EXPECT_EQ(seen, want) << "each key once, grabbed or not";
    ASSERT_FALSE(presses.empty());
    EXPECT_EQ(presses.back().flags, shift);
    for (const auto& p : presses)
        EXPECT_FALSE(p.isOurs);

    // Without a bar nothing is taken.
    tap->setSwallowed({});
    user.tap(XK_1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return win->line()->text() == "a5B1"; }));
}

TEST_F(Keys, HeldKeysRepeatToTheHandlerOncePerRepeat) {
    auto tap = recordingTap();
    ASSERT_TRUE(tap);
    // Holds the key (with Shift) for about 1.3 s; gives the presses of it and how long it was held.
    auto hold = [&](unsigned long sym, bool withShift, int64_t mac) {
        presses.clear();
        if (withShift) user.hold(XK_Shift_L, true);
        QElapsedTimer held;
        held.start();
        user.hold(sym, true);
        QTest::qWait(1300);
        user.hold(sym, false);
        qint64 ms = held.elapsed();
        if (withShift) user.hold(XK_Shift_L, false);
        QTest::qWait(300); // nothing may follow the release
        std::vector<KeyTap::Press> of;
        for (const auto& p : presses)
            if (p.keyCode == mac) of.push_back(p);
        return std::pair{of, ms};
    };
    // The server's pace, at most: the first repeat after its delay, then one per interval.
    auto most = [](qint64 ms) { return 3 + (ms - 500) / 30; };

    // Shift-Right held across a word: its window gets the repeats; so does the handler.
    auto [right, rightMs] = hold(XK_Right, true, 124);
    EXPECT_GE(right.size(), 3u) << "the repeats of a held key were not seen";
    EXPECT_LE(int64_t(right.size()), most(rightMs));
    for (const auto& p : right)
        EXPECT_TRUE(p.flags == shift && !p.isOurs);
    EXPECT_EQ(std::count_if(presses.begin(), presses.end(), [](auto& p) { return p.keyCode == 56; }), 1)
        << "Shift does not repeat";

    // A grabbed key held: the repeats stay away from the window and reach the handler once each.
    tap->setSwallowed(KeyTap::grabSet({.up = true}));
    win->clearKeys();
    auto [esc, escMs] = hold(XK_Escape, false, 53);
    EXPECT_GE(esc.size(), 3u);
    EXPECT_LE(int64_t(esc.size()), most(escMs)) << "a grabbed repeat came twice";
    EXPECT_FALSE(win->keysReceived().contains(Qt::Key_Escape));
}

TEST_F(Keys, OurKeystrokesComeBackMarkedOursAndPassOurOwnGrabs) {
    auto tap = recordingTap();
    ASSERT_TRUE(tap);
    user.tap(XK_x);
    user.tap(XK_y);
    ASSERT_TRUE(QTest::qWaitFor([&] { return win->line()->text() == "xy"; }));
    // A bar with a focused chip takes Left: our own Left must still reach the win->
    tap->setSwallowed(KeyTap::grabSet({.up = true, .hasFocus = true}));
    keystroke->left(1);
    keystroke->backspace(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return win->line()->text() == "y"; }))
        << "got \"" << win->line()->text().toStdString() << "\"";
    tap->setSwallowed({});
    keystroke->command(Keystroke::keyA); // select all: Ctrl+A
    EXPECT_TRUE(QTest::qWaitFor([&] { return win->line()->selectedText() == "y"; }));
    EXPECT_TRUE(QTest::qWaitFor([&] { return presses.size() >= 6; }));

    ASSERT_GE(presses.size(), 6u);
    EXPECT_FALSE(presses[0].isOurs);
    EXPECT_FALSE(presses[1].isOurs);
    for (size_t i = 2; i < presses.size(); ++i)
        EXPECT_TRUE(presses[i].isOurs) << "press " << i;
    EXPECT_EQ(presses[2].keyCode, 123);
    EXPECT_EQ(presses[3].keyCode, 51);
    EXPECT_EQ(presses.back().keyCode, 0);
    EXPECT_EQ(presses.back().flags, ctrl);

    // The same key typed by the user is not ours.
    presses.clear();
    user.tap(XK_Left);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !presses.empty(); }));
    EXPECT_FALSE(presses[0].isOurs);
}

TEST_F(Keys, RecordedShortcutsNameTheKeyIgnoringTheModifiersHeld) {
    struct Case {
        const char* name;
        unsigned long sym;
        std::vector<unsigned long> held;
        uint32_t carbon;
        int64_t mac;
        const char* display;
    } cases[] = {
        {"control option command M", XK_m, {XK_Control_L, XK_Alt_L, XK_Super_L}, 6400, 46, "⌃⌥⌘M"},
        {"shift does not change the digit", XK_1, {XK_Shift_L, XK_Super_L}, 768, 18, "⇧⌘1"},
        {"a key that types nothing", XK_F5, {XK_Control_L}, 4096, 96, "⌃?"},
    };
    for (const auto& c : cases) {
        for (auto k : c.held)
            user.hold(k, true);
        QTest::qWait(50); // the keyboard state follows the server's notices
        unsigned kc = user.keycode(c.sym);
        EXPECT_EQ(input->macKeyCode(kc), c.mac) << c.name;
        auto s = Shortcut::record(uint16_t(c.mac), c.carbon, input->charactersIgnoringModifiers(kc));
        ASSERT_TRUE(s) << c.name;
        EXPECT_EQ(s->display, c.display) << c.name;
        for (auto k : c.held)
            user.hold(k, false);
    }
    QTest::qWait(50);
}

TEST_F(Keys, ChordIgnoresModifiersTheUserStillHolds) {
    user.tap(XK_q);
    ASSERT_TRUE(QTest::qWaitFor([&] { return win->line()->text() == "q"; }));
    // Still holding Alt from the hot key that asked for the copy: Alt+Ctrl+A selects nothing.
    user.hold(XK_Alt_L, true);
    keystroke->command(Keystroke::keyA);
    EXPECT_TRUE(QTest::qWaitFor([&] { return win->line()->selectedText() == "q"; }));
    user.hold(XK_Alt_L, false);
}

TEST_F(Keys, ATerminalGetsOnlyThePasteChordWithCtrlShift) {
    auto tap = recordingTap();
    ASSERT_TRUE(tap);
    frontApp = "org.gnome.Terminal";
    keystroke->command(Keystroke::keyC); // Ctrl+C to many terminals: not sent
    keystroke->command(Keystroke::keyZ); // would stop the terminal's job: not sent
    keystroke->command(Keystroke::keyV);
    ASSERT_TRUE(QTest::qWaitFor([&] { return presses.size() >= 3; })) << presses.size();
    QTest::qWait(quietMs);
    ASSERT_EQ(presses.size(), 3u);
    EXPECT_EQ(presses[2].keyCode, 9);
    EXPECT_EQ(presses[2].flags, ctrl | shift);
}

} // namespace
