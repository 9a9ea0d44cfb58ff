// The replacer on its own, built from its context's fakes (no model): the paste, the undo
// chord only while the window that took the paste is in front, one undo per toast, no Undo
// for a terminal.
#include <gtest/gtest.h>

#include <QPointer>
#include <QTest>

#include "bar/Replacer.h"
#include "bar/UndoToast.h"
#include "base/Log.h"
#include "desktop/Clipboard.h"
#include "desktop/FloatingPanel.h"
#include "desktop/fake/FakeKeystroke.h"
#include "desktop/fake/FakePanels.h"
#include "desktop/fake/FakePasteboard.h"
#include "desktop/fake/FakeSoundCue.h"
#include "desktop/fake/FakeWorkspace.h"
#include "look/Chip.h"

namespace {

// Keeps each line in order, so a test can check both how many were written and their exact words.
class Lines : public Log {
  public:
    void line(const QString& text) override { lines.push_back(text); }
    std::vector<QString> lines;
};

// The replacer is declared last because it is built from the members above it; it is also the
// first to be destroyed, while they still exist.
struct Parts {
    FakePasteboard pasteboard;
    FakeKeystroke keys;
    Keystroke keystroke{&keys};
    Clipboard clipboard{pasteboard, keystroke};
    FakeSoundCue sounds;
    SoundCue cue{&sounds};
    FakeWorkspace workspace;
    FakePanels panels;
    Lines log;
    Replacer replacer;

    explicit Parts(std::chrono::milliseconds toastShown = std::chrono::seconds(5))
        : replacer({clipboard, workspace, keystroke, cue, panels, log, toastShown}) {
        // Set after the replacer is built, so the window in front has to be looked up when it is
        // used, not when the replacer is made.
        workspace.front = FrontApp{QStringLiteral("org.example.Editor"), 42};
        workspace.frame = QRect(100, 100, 600, 400);
    }
    // Waits here, before any member is destroyed, for a clipboard borrow to end, for at most 5
    // seconds.
    ~Parts() {
        (void)QTest::qWaitFor([&] { return !clipboard.busy(); }, 5000);
    }

    UndoToast* toast() const { return dynamic_cast<UndoToast*>(replacer.toastPanel().hosted()); }
    // Reports only that a chip was clicked. Whether the chord went out is what undos() tells.
    bool undo() const {
        Chip* chip = toast() ? toast()->undoChip() : nullptr;
        if (!chip) return false;
        chip->click();
        return true;
    }
    // Compares the whole record, the operation, the key and the count of 1, so the chord of the
    // paste is not counted.
    int undos() const {
        return int(std::count(keys.sent.begin(), keys.sent.end(),
                              FakeKeystroke::Sent{FakeKeystroke::Sent::Op::command, Keystroke::keyZ, 1}));
    }
};

} // namespace

// Calls pasted() directly, so no clipboard or waiting is involved and only the decisions about the
// toast and the chord are tested.
TEST(Replacer, TheUndoChordGoesOnlyToTheWindowThatTookThePasteAndOnlyOnce) {
    struct Case {
        const char* name;
        bool inFront;
        bool terminal;
        bool chip;
        int undos;
    };
    const Case cases[] = {
        {"still in front", true, false, true, 1},
        {"another window in front", false, false, true, 0},
        {"a terminal took it", true, true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Parts p;
        // The question whether the window is still in front is passed as a function, so that it
        // can be asked at the click and not just now.
        p.replacer.pasted({50, 50}, {[&] { return c.inFront; }, c.terminal});
        ASSERT_TRUE(p.toast());
        EXPECT_TRUE(p.replacer.toastPanel().isVisible());
        EXPECT_EQ(p.toast()->undoChip() != nullptr, c.chip);
        // A toast for a terminal has no chip, so there is nothing to click and the checks below do
        // not apply.
        if (!c.chip) continue;
        ASSERT_TRUE(p.undo());
        // The second click of a double click.
        p.undo();
        // Both clicks are over, so 1 shows that the second sent nothing more, and 0 that neither
        // got through.
        EXPECT_EQ(p.undos(), c.undos);
        // A line is logged exactly when the chord was held back.
        EXPECT_EQ(p.log.lines.empty(), c.inFront);
    }
}

TEST(Replacer, TheToastStaysAsLongAsItsContextSays) {
    using namespace std::chrono_literals;
    struct Case {
        const char* name;
        std::chrono::milliseconds shown;
        bool upAfterAWhile;
    };
    const Case cases[] = {
        {"shortened", 100ms, false},
        {"a minute", 60s, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Parts p(c.shown);
        p.replacer.pasted({50, 50}, {[] { return true; }, false});
        ASSERT_TRUE(p.replacer.toastPanel().isVisible());
        // That a toast stays can only be shown by waiting a set time: 400 ms, four times the
        // shortened one. That it goes is polled for up to 3 seconds, so a slow machine does not
        // fail the test.
        if (c.upAfterAWhile) {
            QTest::qWait(400);
            EXPECT_TRUE(p.replacer.toastPanel().isVisible());
        } else {
            EXPECT_TRUE(QTest::qWaitFor([&] { return !p.replacer.toastPanel().isVisible(); }, 3000));
        }
    }
}

TEST(Replacer, PastesThenUndoesOnlyWhileTheSameWindowIsInFront) {
    Parts p;
    PasteItem clip;
    clip.entries.emplace_back(QStringLiteral("text/plain"), QByteArray("the user's clip"));
    p.pasteboard.own({clip});

    p.replacer.replace(QStringLiteral("new text"), {300, 300});
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.toast() != nullptr; }, 5000));
    // The first write is the replacement; the text now on the pasteboard is the user's clip, put
    // back after the paste.
    EXPECT_EQ(p.pasteboard.writes.front().front().data("text/plain"), QByteArray("new text"));
    EXPECT_EQ(p.pasteboard.text(), "the user's clip");

    // The user moved to another window of the same application.
    p.workspace.frame = QRect(0, 0, 200, 200);
    ASSERT_TRUE(p.undo());
    EXPECT_EQ(p.undos(), 0);
    ASSERT_EQ(p.log.lines.size(), 1u);
    EXPECT_EQ(p.log.lines.front(),
              "Brisel: undo not sent: the window that took the paste is no longer in front");

    // Put back before the second replacement, so that paste and its undo both see the same window.
    p.workspace.frame = QRect(100, 100, 600, 400);
    const QPointer<UndoToast> first = p.toast();
    p.replacer.replace(QStringLiteral("newer text"), {300, 300});
    // The first toast may still be hosted, so a toast being there proves nothing; it has to be a
    // different one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.toast() && p.toast() != first; }, 5000));
    ASSERT_TRUE(p.undo());
    // Counts over the whole test: the refused undo added nothing, so this one chord belongs to the
    // second toast.
    EXPECT_EQ(p.undos(), 1);
}

// Whatever the desktop calls a terminal, and a window whose process is not known here,
// the toast offers no Undo: the terminal would take the chord as Ctrl+Z.
TEST(Replacer, ATerminalByAnyNameOrAWindowFromElsewhereGetsNoUndo) {
    // The third value given to FrontApp in the row for another host is what sets it apart from the
    // last row, which has the same name and number but does get a chip.
    struct Case {
        const char* name;
        FrontApp front;
        bool chip;
    } cases[] = {
        {"urxvt by its Debian entry", {QStringLiteral("rxvt-unicode"), 42}, false},
        {"urxvt's tabbed wrapper", {QStringLiteral("urxvt-tabbed"), 42}, false},
        {"st built for 256 colours", {QStringLiteral("st-256color"), 42}, false},
        {"kitty", {QStringLiteral("kitty"), 42}, false},
        {"Alacritty by its class", {QStringLiteral("Alacritty"), 42}, false},
        {"an editor shown from another host", {QStringLiteral("org.example.Editor"), 42, false}, false},
        {"an editor here", {QStringLiteral("org.example.Editor"), 42}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Parts p;
        // Replaces the editor set by the constructor before the paste, since the window that takes
        // the paste decides whether there is an Undo.
        p.workspace.front = c.front;
        p.replacer.replace(QStringLiteral("new text"), {300, 300});
        ASSERT_TRUE(QTest::qWaitFor([&] { return p.toast() != nullptr; }, 5000));
        EXPECT_EQ(p.toast()->undoChip() != nullptr, c.chip);
    }
}
