// Replacing the selection headless: the order of hiding, pasting, the cue, the toast and the
// undo chord; one undo per toast; the chord only to the window that took the paste; no Undo
// after a paste into a terminal; a model gone during the paste's wait.
#include <gtest/gtest.h>

#include <QLabel>
#include <QStringList>

#include "ModelFakes.h"
#include "bar/Replacer.h"
#include "bar/UndoToast.h"
#include "look/Chip.h"
#include "model/SettingRead.h"

namespace {

// Every key sent and every sound played, each with what was on screen at that moment.
class Timeline : public KeystrokeBackend, public SoundBackend {
  public:
    // The scene is read while the key is being sent, so the event records what was visible at that
    // moment and not at the end of the test.
    void command(uint16_t key) override {
        events << (key == Keystroke::keyV   ? QStringLiteral("paste")
                   : key == Keystroke::keyZ ? QStringLiteral("undo")
                                            : QStringLiteral("key %1").arg(key)) +
                      scene();
    }
    void repeat(uint16_t key, int count) override {
        events << QStringLiteral("repeat %1 × %2").arg(key).arg(count);
    }
    void play(std::string_view, double) override { events << QStringLiteral("sound") + scene(); }
    // Matches by prefix, since the scene is appended to the name: "undo" also counts "undo (bar
    // gone, toast gone)".
    int count(const QString& event) const {
        return int(std::count_if(events.begin(), events.end(),
                                 [&](const QString& e) { return e.startsWith(event); }));
    }

    // Must be set before the first key or sound, because calling an empty std::function throws.
    std::function<QString()> scene;
    QStringList events;
};

const FrontApp editor{QStringLiteral("org.example.Editor"), 42};
const QRect editorWindow(100, 100, 600, 400);
const QPointF barPoint(300, 300);

// The order of the members matters. Each is built from those above it, and destruction runs the
// other way, so the model goes first and the clipboard, keystroke and rig it uses are still there.
struct Replacing {
    ModelRig rig;
    Timeline timeline;
    Keystroke keystroke{&timeline};
    // The setting is read through a callback when it is needed, so the later setSounds(true)
    // counts although the cue is built before the model.
    SoundCue cue{&timeline, [this] { return BriselModel::read<Setting::sounds>(rig.store); }};
    Clipboard clipboard{rig.pasteboard, keystroke};
    TestApp m;

    Replacing() {
        rig.workspace.front = editor;
        rig.workspace.frame = editorWindow;
        // Starts from the services of the rig and swaps in three of its own, so keys and sounds
        // reach the timeline. This has to happen before the model is built from them.
        Services s = rig.platform();
        s.keystroke = &keystroke;
        s.cue = &cue;
        s.clipboard = &clipboard;
        m = TestApp(s);
        m->setSounds(true);
        timeline.scene = [this] {
            // One test drops the model on purpose, so the scene must not touch the bar without
            // asking first.
            if (!m) return QStringLiteral(" (no model)");
            return QStringLiteral(" (bar %1, toast %2)")
                .arg(m.bar().visible() ? "up" : "gone", toastUp() ? "up" : "gone");
        };
        // Something of the user's own on the clipboard, so that the tests can tell whether it is
        // given back after a paste.
        PasteItem clip;
        clip.entries.emplace_back(QStringLiteral("text/plain"), QByteArray("the user's clip"));
        rig.pasteboard.own({clip});
    }
    // The body runs before any member is destroyed, so the wait still has a complete rig to work
    // with. It gives up after 5 seconds.
    ~Replacing() {
        // No paste of the clipboard outlives the fakes it borrowed.
        (void)QTest::qWaitFor([&] { return !clipboard.busy(); }, 5000);
    }

    bool toastUp() const { return m && m.bar().toastPanel().isVisible(); }
    // Needs a model, unlike toastUp(). Gives null if the panel hosts nothing or something other
    // than an undo toast.
    UndoToast* toast() const { return dynamic_cast<UndoToast*>(m.bar().toastPanel().hosted()); }
    // A bar for "old text" above barPoint, replaced by `text`; true once the toast is up.
    bool replace(const QString& text) {
        m.bar().show(QStringLiteral("old text"), barPoint);
        m.bar().replace(text);
        // Runs the event loop until the toast appears. If an earlier toast is still up this
        // returns at once, so a test of that case has to wait for something else.
        return QTest::qWaitFor([&] { return toastUp(); }, 5000);
    }
    // True means that a chip was there and was clicked, not that the chord went out. It does not
    // ask whether the toast is visible, so a fading or hidden one can be clicked too.
    bool undo() {
        Chip* chip = toast() ? toast()->undoChip() : nullptr;
        if (!chip) return false;
        chip->click();
        return true;
    }
    bool logged(const QString& line) const {
        return std::find(rig.log.lines.begin(), rig.log.lines.end(), line) != rig.log.lines.end();
    }
};

TEST(Replace, HidesThePastesThenCuesShowsTheToastAboveTheBarAndUndoesOnce) {
    Replacing r;
    ASSERT_TRUE(r.replace(QStringLiteral("new text")));
    // The paste went out with the bar gone; the cue and the toast came after its wait,
    // once the user's clipboard was back.
    EXPECT_EQ(r.timeline.events,
              QStringList({"paste (bar gone, toast gone)", "sound (bar gone, toast gone)"}));
    EXPECT_EQ(r.rig.pasteboard.text(), "the user's clip");
    // The pasteboard holds the user's clip again by now, so the pasted text can only be seen in
    // the first recorded write.
    EXPECT_EQ(r.rig.pasteboard.writes.front().front().data("text/plain"), QByteArray("new text"));
    const QRect frame = r.m.bar().toastPanel().geometry();
    // Screen y grows downwards, so a bottom edge at or above 300 puts the toast over the point,
    // while its left and right edges enclose it.
    EXPECT_LE(frame.bottom(), barPoint.y());
    EXPECT_LE(frame.left(), barPoint.x());
    EXPECT_GE(frame.right(), barPoint.x());

    ASSERT_TRUE(r.toast());
    Chip* chip = r.toast()->undoChip();
    ASSERT_TRUE(chip);
    EXPECT_EQ(chip->title(), "Undo  Ctrl+Z");
    EXPECT_EQ(chip->accessibleName(), "Undo  Ctrl+Z");
    EXPECT_EQ(chip->style(), Chip::Style::plain(false));
    EXPECT_EQ(chip->symbol(), "arrow.uturn.backward");
    EXPECT_TRUE(chip->showsTitle());
    EXPECT_FALSE(chip->focused());

    ASSERT_TRUE(r.undo());
    EXPECT_EQ(r.timeline.events.last(), "undo (bar gone, toast gone)") << "the toast goes first";
}

TEST(Replace, OneUndoPerToastEvenWhileItFades) {
    Replacing r;
    // With animation the toast stays visible for a while after the first click, which is the time
    // in which a second click can reach it.
    r.rig.panels.animate = true;
    ASSERT_TRUE(r.replace(QStringLiteral("new text")));
    ASSERT_TRUE(r.undo());
    EXPECT_TRUE(r.toastUp()) << "still fading";
    // The second click of a double click lands on the fading chip.
    ASSERT_TRUE(r.undo());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !r.toastUp(); }, 5000));
    // Counted only once the fade is over, so a chord sent late in the fade would be seen as well.
    EXPECT_EQ(r.timeline.count("undo"), 1);

    // A new toast has an Undo of its own.
    ASSERT_TRUE(r.replace(QStringLiteral("newer text")));
    ASSERT_TRUE(r.undo());
    EXPECT_EQ(r.timeline.count("undo"), 2);
}

TEST(Replace, TheToastFadesAfterItsTimeAndItsUndoEndsWithIt) {
    Replacing r;
    r.m.bar().replacer().setToastTime(std::chrono::milliseconds(200));
    ASSERT_TRUE(r.replace(QStringLiteral("new text")));
    // Turns null if the toast is deleted, so the comparison and the click further down never use a
    // dangling pointer.
    const QPointer<UndoToast> first = r.toast();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !r.toastUp(); }, 5000));
    // The click does reach the chip of the hidden toast; the count on the next line shows that it
    // no longer sends anything.
    ASSERT_TRUE(r.undo()) << "the faded toast is still hosted";
    EXPECT_EQ(r.timeline.count("undo"), 0);

    // A second replacement shows a new toast; the first one's Undo is spent with it.
    r.m.bar().replacer().setToastTime(std::chrono::seconds(60));
    ASSERT_TRUE(r.replace(QStringLiteral("newer text")));
    EXPECT_NE(r.toast(), first.data());
    if (first && first->undoChip()) first->undoChip()->click();
    EXPECT_EQ(r.timeline.count("undo"), 0);
    ASSERT_TRUE(r.undo());
    EXPECT_EQ(r.timeline.count("undo"), 1);
}

TEST(Replace, AReplacementWhileAToastIsUpMovesItAndStartsItsTimeAgain) {
    Replacing r;
    r.m.bar().replacer().setToastTime(std::chrono::seconds(60));
    ASSERT_TRUE(r.replace(QStringLiteral("new text")));
    // The first toast keeps its minute and the new time is for the second. If the time were not
    // started again, the toast would outlast the 5-second wait at the end.
    r.m.bar().replacer().setToastTime(std::chrono::milliseconds(200));
    const QPointF elsewhere(600, 450);
    r.m.bar().show(QStringLiteral("other text"), elsewhere);
    r.m.bar().replace(QStringLiteral("newer text"));
    // Waits for the second sound and not for a visible toast, which the first replacement could
    // already satisfy.
    ASSERT_TRUE(QTest::qWaitFor([&] { return r.timeline.count("sound") == 2; }, 5000));
    const QRect frame = r.m.bar().toastPanel().geometry();
    EXPECT_LE(frame.left(), elsewhere.x());
    EXPECT_GE(frame.right(), elsewhere.x());
    EXPECT_LE(frame.bottom(), elsewhere.y());
    // The first toast's minute no longer holds it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !r.toastUp(); }, 5000));
}

TEST(Replace, TheUndoChordGoesOnlyToTheWindowThatTookThePaste) {
    struct Case {
        const char* name;
        std::optional<FrontApp> front;
        std::optional<QRect> frame;
        bool sent;
    };
    // The third row keeps the application and its process and changes only the frame, so comparing
    // the application alone would wrongly send the chord.
    const Case cases[] = {
        {"the same window", editor, editorWindow, true},
        {"another application", FrontApp{QStringLiteral("org.example.Mail"), 77}, QRect(0, 0, 500, 500),
         false},
        {"another window of the same application", editor, QRect(50, 50, 300, 200), false},
        {"no window", std::nullopt, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Replacing r;
        ASSERT_TRUE(r.replace(QStringLiteral("new text")));
        // Changed only after the toast is up: the paste went to the editor, and the window in
        // front is different by the time of the click.
        r.rig.workspace.front = c.front;
        r.rig.workspace.frame = c.frame;
        // The chip is there and can be clicked in every row; whether the chord goes out is decided
        // after the click.
        ASSERT_TRUE(r.undo());
        EXPECT_EQ(r.timeline.count("undo"), c.sent ? 1 : 0);
        EXPECT_FALSE(r.toastUp());
        // The log line and the chord exclude each other, so a chord held back always leaves a
        // trace.
        EXPECT_EQ(r.logged("Brisel: undo not sent: the window that took the paste is no longer in front"),
                  !c.sent);
    }
}

TEST(Replace, APasteIntoATerminalIsConfirmedWithoutUndo) {
    Replacing r;
    // Set before the replacement, so the terminal is in front when the paste goes out.
    r.rig.workspace.front = FrontApp{QStringLiteral("xterm"), 51};
    ASSERT_TRUE(r.replace(QStringLiteral("new text")));
    ASSERT_TRUE(r.toast());
    EXPECT_EQ(r.toast()->undoChip(), nullptr);
    // Looks for any chip among the children, so one that undoChip() does not know about would be
    // found too.
    EXPECT_TRUE(r.toast()->findChildren<Chip*>().isEmpty());
    const auto labels = r.toast()->findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels.front()->text(), "Replaced");
    EXPECT_EQ(labels.front()->textFormat(), Qt::PlainText);
    EXPECT_EQ(r.timeline.count("paste"), 1);
    EXPECT_EQ(r.timeline.count("undo"), 0);
}

TEST(Replace, AModelGoneDuringThePastesWaitCrashesNothing) {
    Replacing r;
    r.m.bar().show(QStringLiteral("old text"), barPoint);
    // Calls the bar directly, as the helper replace() would wait for the toast and so miss the
    // moment the model has to go.
    r.m.bar().replace(QStringLiteral("new text"));
    // The clipboard belongs to the rig and not to the model, so its borrow goes on and can end
    // without it.
    r.m.reset();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !r.clipboard.busy(); }, 5000));
    EXPECT_EQ(r.rig.pasteboard.text(), "the user's clip") << "the clipboard is given back all the same";
    // The paste carries a scene with a bar, not "(no model)", so it went out before the reset. A
    // cue played afterwards would appear as a second event.
    EXPECT_EQ(r.timeline.events, QStringList({"paste (bar gone, toast gone)"})) << "no cue, no toast";
}

} // namespace
