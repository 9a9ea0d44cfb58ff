/*
 * Checks the decisions between a mouse release, a key press or the hot key and a bar shown for the
 * selected text. The functions take plain values, the current time included, and return a value to
 * compare, so no window or event loop is needed. For a mouse gesture, mouseUpGate decides whether
 * to go on, withSelection judges the text that was read, withCopy judges a copy when withSelection
 * asks for one, and beforeShow checks that the gesture is still current. The larger tests are
 * tables whose rows start from a passing or neutral input and change what the row is about. Log
 * texts are compared whole, so rewording one breaks its test.
 */
#include <gtest/gtest.h>

#include "desktop/Accessibility.h"
#include "roads/SelectionRules.h"

using namespace SelectionRules;

namespace {

// A fixed time keeps the pause cases independent of the clock. At namespace scope the table
// lambdas can use it without a capture.
const Instant now = Instants::fromUnixSeconds(1.7e9);

// A drag that passes every gate.
MouseUp drag() {
    // Fields not set here keep the defaults of MouseUp, and the row "a drag goes" holds only while
    // those defaults block nothing.
    MouseUp up;
    up.now = now;
    up.downAt = {100, 100};
    // 80 points to the right of the press, well past the 6 points up to which a movement is still
    // a click.
    up.upAt = {180, 100};
    up.clicks = 1;
    // Equal frames mean the window stayed in place; a row that moves it changes one of the two.
    up.windowAtDown = QRect(0, 0, 800, 600);
    up.windowNow = QRect(0, 0, 800, 600);
    up.trusted = true;
    return up;
}

// One click stands for a drag, two for a double click. The probe fields stay unset, so a test that
// needs a text or role from mouse-down must add it.
Gesture gesture(int clicks = 1, QString app = QStringLiteral("org.gnome.TextEditor")) {
    Gesture g;
    g.clicks = clicks;
    g.at = {180, 100};
    g.app = std::move(app);
    // BeforeShow compares against this number: 7 is still current, 8 means something newer came.
    g.serial = 7;
    return g;
}

} // namespace

TEST(SelectionRules, MouseUpGates) {
    struct Case {
        const char* name;
        std::function<void(MouseUp&)> change;
        Gate gate;
        // Empty exactly in the rows that expect Gate::go; a refused gesture names its reason.
        std::optional<QString> log;
    };
    const QString excluded = QStringLiteral("Brisel: skipped: this app is excluded in Settings → Apps");
    const QString dragged = QStringLiteral("Brisel: skipped: a file or item was dragged");
    const QString moved = QStringLiteral("Brisel: skipped: the window was moved or resized");
    const QString untrusted =
        QStringLiteral("Brisel: selection seen, but Accessibility is off, so it cannot be read");
    // Kept only with BRISEL_LOG=debug, like every line of the roads.
    const QString off = QStringLiteral("Brisel: skipped: \"Show the bar when I select text\" is off");
    const QString paused = QStringLiteral("Brisel: skipped: Brisel is paused");
    const QString click = QStringLiteral("Brisel: skipped: a plain click selects nothing");
    const QString ours = QStringLiteral("Brisel: skipped: a window of Brisel's is in front");
    // A movement of exactly 6 points is refused and 6.1 goes, so the limit itself belongs to the
    // click. With two clicks the distance, the drag mark and the window frame are all ignored.
    // Frames are compared only if both are known. The two "order" rows break two rules at once and
    // fix which one is reported, so moving a check inside mouseUpGate can fail them although each
    // rule still works alone.
    const std::vector<Case> cases = {
        {"a drag goes", [](MouseUp&) {}, Gate::go, std::nullopt},
        {"automatic off", [](MouseUp& u) { u.automatic = false; }, Gate::automaticOff, off},
        {"paused a minute ahead", [](MouseUp& u) { u.pausedUntil = now + std::chrono::minutes(1); },
         Gate::paused, paused},
        {"a pause that has passed", [](MouseUp& u) { u.pausedUntil = now - std::chrono::seconds(1); },
         Gate::go, std::nullopt},
        {"a plain click", [](MouseUp& u) { u.upAt = u.downAt; }, Gate::click, click},
        {"a drag of exactly 6 points is a click", [](MouseUp& u) { u.upAt = u.downAt + QPointF(6, 0); },
         Gate::click, click},
        {"a drag of 6.1 points is a selection", [](MouseUp& u) { u.upAt = u.downAt + QPointF(0, 6.1); },
         Gate::go, std::nullopt},
        {"a double click without movement", [](MouseUp& u) { u.upAt = u.downAt, u.clicks = 2; }, Gate::go,
         std::nullopt},
        {"excluded app", [](MouseUp& u) { u.excluded = true; }, Gate::excluded, excluded},
        {"our own window in front", [](MouseUp& u) { u.ours = true; }, Gate::ours, ours},
        {"a file dragged", [](MouseUp& u) { u.dragMarkNow = 1; }, Gate::dragged, dragged},
        {"a double click ignores the drag mark", [](MouseUp& u) { u.dragMarkNow = 1, u.clicks = 2; },
         Gate::go, std::nullopt},
        {"the window moved", [](MouseUp& u) { u.windowNow = QRect(40, 0, 800, 600); }, Gate::windowChanged,
         moved},
        {"a double click ignores the window",
         [](MouseUp& u) { u.windowNow = QRect(40, 0, 800, 600), u.clicks = 2; }, Gate::go, std::nullopt},
        {"no frame at mouse-down",
         [](MouseUp& u) { u.windowAtDown.reset(), u.windowNow = QRect(1, 1, 2, 2); }, Gate::go, std::nullopt},
        {"no frame now", [](MouseUp& u) { u.windowNow.reset(); }, Gate::go, std::nullopt},
        {"no accessibility", [](MouseUp& u) { u.trusted = false; }, Gate::untrusted, untrusted},
        {"order: excluded before dragged", [](MouseUp& u) { u.excluded = true, u.dragMarkNow = 3; },
         Gate::excluded, excluded},
        {"order: paused before the click",
         [](MouseUp& u) { u.pausedUntil = now + std::chrono::hours(1), u.upAt = u.downAt; }, Gate::paused,
         paused},
    };
    for (const auto& c : cases) {
        // Each row gets a fresh drag, so a change made by one row can't leak into the next.
        MouseUp up = drag();
        c.change(up);
        EXPECT_EQ(mouseUpGate(up), (Verdict{c.gate, c.log})) << c.name;
    }
}

TEST(SelectionRules, ProbeAtMouseDown) {
    // Both flags must be true and no pause may be running; each refusal below spoils one of these
    // three.
    EXPECT_TRUE(probesAtDown(true, true, std::nullopt, now));
    EXPECT_FALSE(probesAtDown(false, true, std::nullopt, now));
    EXPECT_FALSE(probesAtDown(true, false, std::nullopt, now));
    EXPECT_FALSE(probesAtDown(true, true, now + std::chrono::minutes(1), now));
    // A pause that ends exactly now is already over, so the end time itself is not part of the
    // pause.
    EXPECT_TRUE(probesAtDown(true, true, now, now));
}

TEST(SelectionRules, SkipsWord) {
    struct Case {
        const char* name;
        QString text;
        int clicks;
        QString app;
        bool on;
        bool skips;
    };
    const QString code = QStringLiteral("code");
    // The first three rows are skipped; the rows after them show that this takes all conditions
    // together: the setting on, exactly two clicks, a code app or terminal, no space or line
    // break, and fewer than 60 characters. At the limit, 59 characters are skipped and 60 are not.
    const std::vector<Case> cases = {
        {"identifier in VS Code", QStringLiteral("fooBar"), 2, code, true, true},
        {"macOS id of VS Code", QStringLiteral("fooBar"), 2, QStringLiteral("com.microsoft.VSCode"), true,
         true},
        {"a terminal", QStringLiteral("ls"), 2, QStringLiteral("xterm"), true, true},
        {"setting off", QStringLiteral("fooBar"), 2, code, false, false},
        {"a text editor", QStringLiteral("fooBar"), 2, QStringLiteral("org.gnome.TextEditor"), true, false},
        {"a triple click", QStringLiteral("fooBar"), 3, code, true, false},
        {"a drag", QStringLiteral("fooBar"), 1, code, true, false},
        {"holds a space", QStringLiteral("foo bar"), 2, code, true, false},
        {"holds a line break", QStringLiteral("foo\nbar"), 2, code, true, false},
        {"59 characters", QString(59, u'x'), 2, code, true, true},
        {"60 characters", QString(60, u'x'), 2, code, true, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(skipsWord(c.text, c.clicks, c.app, c.on), c.skips) << c.name;
}

TEST(SelectionRules, ReadingTask) {
    using N = Step::Next;
    const auto& roles = Accessibility::nonTextRoles();
    // The scroll bar row below depends on this role being in the set, so the test stops here if it
    // is gone.
    ASSERT_TRUE(roles.count(QStringLiteral("AXScrollBar")));
    const QString before = QStringLiteral("old selection");
    const QString fresh = QStringLiteral("new selection");
    const QString copying = QStringLiteral("Brisel: copying the selection");

    // A new press during the wait ends the reading before any text is looked at.
    EXPECT_EQ(afterWait(gesture(), true),
              (Step{N::stop, std::nullopt, QStringLiteral("Brisel: skipped: mouse pressed again")}));
    EXPECT_EQ(afterWait(gesture(), false).next, N::goOn);

    struct Case {
        const char* name;
        Gesture g;
        std::optional<QString> text;
        Step expected;
    };
    // With a text known from mouse-down, a drag that reads the same text again has proved nothing
    // new, and the answer is a copy instead of showing it.
    Gesture probed = gesture();
    probed.probeText = before;
    // Copied from probed, so that the same text would lead to a copy; the role alone turns that
    // into a stop.
    Gesture onScrollBar = probed;
    onScrollBar.probeRole = QStringLiteral("AXScrollBar");
    // The same old text as in probed, but two clicks: here it is shown, because selecting the same
    // word again is a valid result.
    Gesture doubleClick = gesture(2);
    doubleClick.probeText = before;
    // No probe text is set, so "fooBar" would count as new and be shown; the code word rule has to
    // stop it first.
    Gesture codeWord = gesture(2, QStringLiteral("code"));
    codeWord.ignoreCodeWords = true;
    // The terminal flag is set by hand, as withSelection gets it from the gesture. Without it, a
    // missing text would ask for a copy, as in the row "no text copies".
    Gesture terminal = gesture(1, QStringLiteral("xterm"));
    terminal.terminal = true;
    const std::vector<Case> cases = {
        {"a new text shows", probed, fresh, {N::show, fresh, std::nullopt}},
        {"no probe: any text is new", gesture(), before, {N::show, before, std::nullopt}},
        {"the same text as before the drag copies", probed, before, {N::copy, std::nullopt, copying}},
        {"no text copies", probed, std::nullopt, {N::copy, std::nullopt, copying}},
        {"a double click trusts the same text", doubleClick, before, {N::show, before, std::nullopt}},
        {"a word in a code app",
         codeWord,
         QStringLiteral("fooBar"),
         {N::stop, std::nullopt, QStringLiteral("Brisel: skipped: double-clicked word in a code app")}},
        {"a drag on a scroll bar never copies",
         onScrollBar,
         before,
         {N::stop, std::nullopt, QStringLiteral("Brisel: skipped: drag started on AXScrollBar")}},
        {"never a copy in a terminal",
         terminal,
         std::nullopt,
         {N::stop, std::nullopt,
          QStringLiteral("Brisel: skipped: xterm reported no selection, and no copy is sent to a terminal")}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(withSelection(c.g, c.text, roles), c.expected) << c.name;
}

TEST(SelectionRules, CopyFallback) {
    using N = Step::Next;
    // The app name of this gesture appears in the first log line, and its probe text is what a
    // copy is compared with.
    Gesture g = gesture();
    g.probeText = QStringLiteral("before");
    const QString copied = QStringLiteral("copied");
    EXPECT_EQ(withCopy(g, std::nullopt, false, false).log,
              QStringLiteral(
                  "Brisel: skipped: org.gnome.TextEditor reported no selection and copying gave nothing"));
    // Without a front application two blanks stand before "reported".
    EXPECT_EQ(withCopy(gesture(1, QString()), std::nullopt, false, false).log,
              QStringLiteral("Brisel: skipped:  reported no selection and copying gave nothing"));
    // A copy equal to the text before the drag means the drag selected nothing new.
    EXPECT_EQ(withCopy(g, QStringLiteral("before"), false, false).log,
              QStringLiteral("Brisel: skipped: selection unchanged by the drag"));
    // One text serves both interruptions; either flag alone discards a good copy.
    const QString busy =
        QStringLiteral("Brisel: skipped: the mouse was pressed again or a bar opened while copying");
    EXPECT_EQ(withCopy(g, copied, true, false), (Step{N::stop, std::nullopt, busy}));
    EXPECT_EQ(withCopy(g, copied, false, true), (Step{N::stop, std::nullopt, busy}));
    EXPECT_EQ(withCopy(g, copied, false, false), (Step{N::show, copied, std::nullopt}));
    // As in withSelection, a double click accepts a text equal to the probe.
    Gesture doubleClick = gesture(2);
    doubleClick.probeText = QStringLiteral("before");
    EXPECT_EQ(withCopy(doubleClick, QStringLiteral("before"), false, false).next, N::show);
}

// An older reading must not show over a newer gesture, nor in another application.
TEST(SelectionRules, BeforeShow) {
    const Gesture g = gesture();
    // Serial and application both match here; the two checks below each change one of them.
    EXPECT_EQ(beforeShow(g, 7, g.app).next, Step::Next::goOn);
    EXPECT_EQ(beforeShow(g, 8, g.app),
              (Step{Step::Next::stop, std::nullopt,
                    QStringLiteral("Brisel: skipped: a newer click or key came while reading")}));
    EXPECT_EQ(beforeShow(g, 7, QStringLiteral("org.keepassxc.KeePassXC")).log,
              QStringLiteral("Brisel: skipped: the active application changed while reading"));
}

TEST(SelectionRules, Bounds) {
    // Covers x from 400 to 999 and y from 300 to 699. Bounds at (20, 30) sized 80 by 16 end before
    // x 100, touch nothing of it and are dropped. Bounds at (380, 290) sized 40 by 16 reach x 419
    // and y 305, and that overlap is enough to keep them unclipped. Without a frame there is
    // nothing to check against, so the bounds are taken as they are.
    const QRect window(400, 300, 600, 400);
    struct Case {
        const char* name;
        std::optional<QRect> bounds;
        std::optional<QRect> window;
        std::optional<QRect> expected;
    };
    const std::vector<Case> cases = {
        {"inside the window", QRect(450, 350, 80, 16), window, QRect(450, 350, 80, 16)},
        {"relative to the window: rejected", QRect(20, 30, 80, 16), window, std::nullopt},
        {"overlapping an edge", QRect(380, 290, 40, 16), window, QRect(380, 290, 40, 16)},
        {"an empty line has no width", QRect(500, 320, 0, 16), window, QRect(500, 320, 0, 16)},
        {"no frame known", QRect(20, 30, 80, 16), std::nullopt, QRect(20, 30, 80, 16)},
        {"no bounds", std::nullopt, window, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(acceptedBounds(c.bounds, c.window), c.expected) << c.name;

    // The middle of the top edge: x is 100 + 50 / 2 = 125, y stays 200. Without bounds the second
    // argument is used.
    EXPECT_EQ(keyboardAnchor(QRect(100, 200, 50, 20), {5, 5}), QPointF(125, 200));
    EXPECT_EQ(keyboardAnchor(std::nullopt, {5, 5}), QPointF(5, 5));
}

TEST(SelectionRules, KeyboardRoad) {
    struct Case {
        const char* name;
        int64_t key;
        Mods mods;
        bool selects;
    };
    // For key 0, Ctrl is needed, Alt may join and Shift spoils it. The movement keys are the
    // reverse: Shift is needed and Ctrl may join. Shift with a letter merely types, so it must not
    // count.
    const std::vector<Case> cases = {
        {"Ctrl+A", 0, ctrl, true},
        {"Ctrl+Shift+A", 0, Mods(ctrl | shift), false},
        {"Ctrl+Alt+A", 0, Mods(ctrl | alt), true},
        {"A", 0, 0, false},
        {"Shift+Right", 124, shift, true},
        {"Right", 124, 0, false},
        {"Shift+Ctrl+Left", 123, Mods(shift | ctrl), true},
        {"Shift+Up", 126, shift, true},
        {"Shift+Down", 125, shift, true},
        {"Shift+Home", 115, shift, true},
        {"Shift+End", 119, shift, true},
        {"Shift+Page Up", 116, shift, true},
        {"Shift+Page Down", 121, shift, true},
        {"Shift+B", 11, shift, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isSelectionKey(c.key, c.mods), c.selects) << c.name;

    // Shift+Right changes a selection, so a check follows. The last flag turns the same key into
    // ignore, and Right without Shift passes.
    EXPECT_EQ(passThrough({124, "", shift, false}), KeyRoute::scheduleCheck);
    EXPECT_EQ(passThrough({124, "", shift, true}), KeyRoute::ignore);
    EXPECT_EQ(passThrough({124, "", 0, false}), KeyRoute::pass);

    // With only the time set, the defaults let the check go; every change below must be enough to
    // stop it by itself.
    KeyboardCheck check;
    check.now = now;
    EXPECT_TRUE(keyboardCheckGoes(check));
    for (auto change : std::vector<std::function<void(KeyboardCheck&)>>{
             [](KeyboardCheck& c) { c.automatic = false; },
             [](KeyboardCheck& c) { c.keyboardSelections = false; },
             [](KeyboardCheck& c) { c.pausedUntil = now + std::chrono::minutes(1); },
             [](KeyboardCheck& c) { c.barVisible = true; }, [](KeyboardCheck& c) { c.excluded = true; },
             [](KeyboardCheck& c) { c.ours = true; }}) {
        // Works on a copy, so each change is tried alone and the refusals don't add up.
        KeyboardCheck c = check;
        change(c);
        EXPECT_FALSE(keyboardCheckGoes(c));
    }

    EXPECT_FALSE(keyboardTextCounts(std::nullopt));
    // Blanks around the text don't count, which leaves one character; two are needed, as " ab "
    // shows.
    EXPECT_FALSE(keyboardTextCounts(QStringLiteral("  a \n")));
    EXPECT_TRUE(keyboardTextCounts(QStringLiteral(" ab ")));
    // An e with a combining accent is two UTF-16 units but one visible character, so a plain
    // length of 2 would wrongly pass.
    EXPECT_FALSE(keyboardTextCounts(QStringLiteral("e\u0301")));
}

TEST(SelectionRules, HotKeyRoad) {
    // The first flag stops the hot key even though trust is given; trust decides only when that
    // flag is false.
    EXPECT_EQ(hotKeyStart(true, true), HotKeyStep::stop);
    EXPECT_EQ(hotKeyStart(false, false), HotKeyStep::askTrust);
    EXPECT_EQ(hotKeyStart(false, true), HotKeyStep::read);
    EXPECT_TRUE(modifiersHeld(ctrl));
    EXPECT_TRUE(modifiersHeld(Mods(super | shift)));
    // Shift alone does not count as held, while Ctrl does, and so does Super together with Shift.
    EXPECT_FALSE(modifiersHeld(shift));
    EXPECT_FALSE(modifiersHeld(0));
}

TEST(SelectionRules, LogLines) {
    // The flag chooses "on" or "off"; version and process number are put in unchanged, with no
    // digit grouping in 4242.
    EXPECT_EQ(RoadLog::started(true, QStringLiteral("0.1.0"), 4242),
              QStringLiteral("Brisel: started, Accessibility on (version 0.1.0, process 4242)"));
    EXPECT_EQ(RoadLog::started(false, QStringLiteral("0.2.0"), 7),
              QStringLiteral("Brisel: started, Accessibility off (version 0.2.0, process 7)"));
    EXPECT_EQ(RoadLog::line(RoadLog::turnedOn), QStringLiteral("Brisel: Accessibility turned on"));
}
