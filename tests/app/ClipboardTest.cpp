// Borrowing the clipboard for a synthetic copy or paste, against an in-memory clipboard
// and a stand-in front application that answers the keys.
#include "desktop/Clipboard.h"
#include "desktop/Accessibility.h"
#include "desktop/Keystroke.h"
#include "desktop/fake/FakePasteboard.h"

#include <QBuffer>
#include <QImage>
#include <QTimer>

#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

#include <deque>

using namespace std::chrono_literals;

namespace {

// Drives a Clipboard through copySelection(), insert() and insertImage(), with a fake pasteboard
// on one side and a fake front application on the other. Chords reach FrontApp through Keystroke:
// it answers a copy from a timer with the next queued content, and on a paste it records what the
// board offers at that moment. A typical test queues an answer, waits for the coroutine and
// compares the board with what the user had there before. A copy may still land after its borrow
// has ended, so tests which may leave that guard running call settle() before they judge the
// board.
PasteItem item(std::initializer_list<std::pair<const char*, QByteArray>> entries) {
    PasteItem it;
    for (const auto& [type, data] : entries)
        it.entries.emplace_back(QString::fromLatin1(type), data);
    return it;
}

PasteItem textItem(const char* text) {
    return item({{"text/plain", QByteArray(text)}});
}

// Encodes a small red picture in memory, so that the image cases have bytes which really decode,
// without a file on disk.
QByteArray pngBytes() {
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The front application: answers Ctrl+C by taking the clipboard after a delay, and
// notes what the clipboard held when Ctrl+V arrived.
class FrontApp : public KeystrokeBackend {
  public:
    // One reply to a copy chord. The delay counts from the arrival of the chord, and the content
    // replaces the whole clipboard, not one type of it.
    struct Answer {
        std::chrono::milliseconds delay;
        PasteSnapshot content;
    };

    explicit FrontApp(FakePasteboard& board) : board(board) {}

    // Takes keyV for a paste and any other key for a copy. A paste is recorded before the call
    // returns, but a copy is answered later through the event loop, so the test has to be waiting
    // in that loop to see it.
    void command(uint16_t key) override {
        if (key == Keystroke::keyV) {
            // Stored by value: the borrower puts the old content back after the paste, and a
            // reference would then show that instead of what was pasted.
            pasted.push_back(selectionTerminal ? board.selection : board.items);
            if (selectedMeanwhile) {
                // Plays a user who selects during the paste: the new text replaces the borrowed
                // one and belongs to another program, hence the ownership flag is cleared with it.
                board.selection = *selectedMeanwhile;
                board.selectionOurs = false;
            }
            return;
        }
        // Counted before the queue is looked at, so a chord that gets no answer still shows as
        // sent.
        ++copies;
        if (answers.empty()) return;
        Answer a = std::move(answers.front());
        answers.pop_front();
        // Even a delay of 0 ms fires only once control is back in the event loop, so the board
        // changes after command() has returned. The content is moved into the lambda because the
        // local Answer is gone by then.
        QTimer::singleShot(a.delay, [this, content = std::move(a.content)] { board.copyBy(content); });
    }
    void repeat(uint16_t, int) override {}
    bool pastesSelection() override { return selectionTerminal; }

    FakePasteboard& board;
    // Pastes the PRIMARY selection, as xterm does; the user may select there meanwhile.
    bool selectionTerminal = false;
    // Stays set after use, so each later paste applies it again until a test assigns another
    // value.
    std::optional<PasteSnapshot> selectedMeanwhile;
    // Served from the front, one for each copy chord. An answer no chord asked for stays queued
    // for the next borrow.
    std::deque<Answer> answers;
    std::vector<PasteSnapshot> pasted;
    int copies = 0;
};

// The late window is far longer than a poll or the paste wait, 60 ms against 1 ms and 5 ms, which
// leaves a test time to find the guard still running.
const Clipboard::Timings fast{.pollInterval = 1ms, .pasteWait = 5ms, .lateWindow = 60ms};

// The order of the members matters: app refers to board, keys gets app, and clipboard gets both
// board and keys. Each must be constructed before the next one uses it, and destruction in reverse
// takes the clipboard down first.
struct Fixture : ::testing::Test {
    FakePasteboard board;
    FrontApp app{board};
    Keystroke keys{&app};
    Clipboard clipboard{board, keys, fast};
    // Three types in one item, so a restore that brought back only the text would fail the
    // comparison.
    const PasteSnapshot users{
        item({{"text/plain", "mine"}, {"text/html", "<b>mine</b>"}, {"image/png", pngBytes()}})};

    // Assigned directly instead of written through the pasteboard, so the record of writes starts
    // empty, which the test that expects no borrow relies on.
    void SetUp() override { board.items = users; }

    // Lets the late-copy guard run out.
    void settle() {
        // Sleeps within the event loop, since both the guard and delayed answers need it to run; a
        // blocking sleep would hold them up.
        while (clipboard.busy())
            QCoro::waitFor(QCoro::sleepFor(5ms));
    }
};

using CopySelection = Fixture;

TEST_F(CopySelection, ReadsTheCopyAndPutsBackEveryTypeOfTheUsersClipboard) {
    app.answers.push_back({0ms, {textItem("  the selection\n")}});
    auto text = QCoro::waitFor(clipboard.copySelection());
    EXPECT_EQ(text, QString("  the selection\n")); // untrimmed
    EXPECT_EQ(board.items, users);
    // The restore was the last write, so the change the clipboard reports as its own has to equal
    // the board's present count.
    EXPECT_EQ(clipboard.ownChange(), int64_t(board.count));
    // No settle() before this: a copy that was seen in time leaves no late guard behind.
    EXPECT_FALSE(clipboard.busy());
}

TEST_F(CopySelection, GivesNothingForCopiesWithoutText) {
    struct Case {
        const char* name;
        std::optional<PasteSnapshot> answer; // none: the copy command does nothing
    };
    const Case cases[] = {
        {"copy disabled", std::nullopt},
        {"only white space copied", PasteSnapshot{textItem(" \n\t ")}},
        {"only an image copied", PasteSnapshot{item({{"image/png", pngBytes()}})}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The borrow of the round before ended by writing to the board, so content, ownership and
        // the record of writes are set anew.
        board.items = users;
        board.othersOwn = true;
        board.writes.clear();
        if (c.answer) app.answers.push_back({0ms, *c.answer});
        EXPECT_EQ(QCoro::waitFor(clipboard.copySelection()), std::nullopt);
        // After a copy that never came the guard still waits for a late one; the comparison has to
        // wait for its end.
        settle();
        // Whatever the copy did, the user's clipboard is back.
        EXPECT_EQ(board.items, users);
        // back() needs at least one element, so the test must stop here if nothing was written.
        ASSERT_FALSE(board.writes.empty());
        EXPECT_EQ(board.writes.back(), users);
    }
}

TEST_F(CopySelection, ACopyPastTheSelectionBoundIsNone) {
    const qsizetype most = Accessibility::mostSelectedChars;
    // The characters an astral one counts as one.
    const QString astral = QString(most - 1, u'a') + QString::fromUcs4(U"\U0001D400");
    // The astral string has most + 1 UTF-16 units but only most characters, and is read; the plain
    // string of most + 1 letters has the same size() and is refused. A bound on size() alone could
    // not tell them apart.
    for (const auto& [copied, read] : std::vector<std::pair<QString, bool>>{
             {QString(most, u'a'), true}, {astral, true}, {QString(most + 1, u'a'), false}}) {
        app.answers.push_back({0ms, {textItem(copied.toUtf8().constData())}});
        const auto text = QCoro::waitFor(clipboard.copySelection());
        EXPECT_EQ(text.has_value(), read) << copied.size();
        EXPECT_EQ(board.items, users);
    }
}

TEST_F(CopySelection, SeesACopyByTheApplicationThatOwnsTheClipboardAlready) {
    // The user copied in the application before; its next copy changes no owner.
    board.items = {textItem("copied earlier in the same window")};
    board.othersOwn = true;
    const PasteSnapshot before = board.items;
    app.answers.push_back({0ms, {textItem("selected now")}});
    EXPECT_EQ(QCoro::waitFor(clipboard.copySelection()), QString("selected now"));
    settle();
    EXPECT_EQ(board.items, before);
}

TEST_F(CopySelection, SendsNoChordWhenTheTargetWindowChangedDuringTheBorrow) {
    // Queued although no chord should go out: a copy sent by mistake would then also show up as
    // text.
    app.answers.push_back({0ms, {textItem("selected")}});
    // The callback says that the target is no longer the same. It has to be asked before the board
    // is touched, or a write would be recorded below.
    EXPECT_EQ(QCoro::waitFor(clipboard.copySelection([] { return false; })), std::nullopt);
    EXPECT_EQ(app.copies, 0);
    EXPECT_EQ(board.items, users);
    EXPECT_TRUE(board.writes.empty()) << "nothing was borrowed";
}

TEST_F(CopySelection, UndoesACopyThatLandsAfterTheLastPoll) {
    // The copy lands once the polls are over, not after a fixed delay: on a loaded machine
    // a timer could fire while the polls still run.
    EXPECT_EQ(QCoro::waitFor(clipboard.copySelection()), std::nullopt);
    EXPECT_TRUE(clipboard.busy()) << "a late copy must not be taken for the user's";
    board.own({textItem("late")});
    settle();
    EXPECT_EQ(board.items, users);
    // Undoing the late copy is a write too, and must be known as our own like an ordinary restore.
    EXPECT_EQ(clipboard.ownChange(), int64_t(board.count));
}

// The KDE type is judged by its value, so "secret" stops the copy and "other" does not, while the
// concealed type stops it by being listed, even with empty data.
TEST_F(CopySelection, LeavesAPasswordManagersItemAloneAndSendsNoCopy) {
    struct Case {
        const char* name;
        PasteItem content;
        bool copies;
    };
    const Case cases[] = {
        {"KDE password hint", item({{"text/plain", "hunter2"}, {"x-kde-passwordManagerHint", "secret"}}),
         false},
        {"concealed type", item({{"text/plain", "hunter2"}, {"org.nspasteboard.ConcealedType", ""}}), false},
        {"hint that is not secret", item({{"text/plain", "x"}, {"x-kde-passwordManagerHint", "other"}}),
         true},
        // xclip gives its text for any type asked for: only the types it lists count.
        {"an owner that answers every type", item({{"text/plain", "secret"}}), true},
    };
    board.answersEveryType = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        board.items = {c.content};
        board.writes.clear();
        app.copies = 0;
        app.answers.push_back({0ms, {textItem("selected")}});
        auto text = QCoro::waitFor(clipboard.copySelection());
        settle();
        // A case that sends no copy leaves its answer unused, and it would otherwise carry over to
        // the next case.
        app.answers.clear();
        EXPECT_EQ(app.copies, c.copies ? 1 : 0);
        EXPECT_EQ(text.has_value(), c.copies);
        EXPECT_EQ(board.items, PasteSnapshot{c.content});
    }
}

TEST_F(CopySelection, OverlappingBorrowsTakeTurnsAndNeverSnapshotEachOther) {
    app.answers.push_back({3ms, {textItem("first")}});
    app.answers.push_back({3ms, {textItem("second")}});
    // Four borrows are requested before one is waited for. Answers are handed out in the order of
    // the chords, so "first", "second" and "third" in the right results show that the borrows ran
    // one after another.
    auto one = clipboard.copySelection();
    auto two = clipboard.copySelection();
    auto paste = clipboard.insert("pasted");
    auto three = clipboard.copySelection();
    // Still in time, as the third copy waits behind the borrows requested before it.
    app.answers.push_back({3ms, {textItem("third")}});
    EXPECT_TRUE(clipboard.busy());
    EXPECT_EQ(QCoro::waitFor(one), QString("first"));
    EXPECT_EQ(QCoro::waitFor(two), QString("second"));
    QCoro::waitFor(paste);
    EXPECT_EQ(QCoro::waitFor(three), QString("third"));
    settle();
    // Each borrower saw the user's clipboard, so the user's clipboard is what remains.
    EXPECT_EQ(board.items, users);
    // A borrower that took another's copy for the user's clipboard would write that text back
    // without the marker, and is caught here even if the final content is right.
    for (const PasteSnapshot& s : board.writes) {
        if (s != users) {
            EXPECT_TRUE(s.front().data(Clipboard::transient)) << "only the paste writes other content";
        }
    }
}

using Insert = Fixture;

TEST_F(Insert, PastesTextMarkedAsOursThenRestores) {
    QCoro::waitFor(clipboard.insert("hello"));
    ASSERT_EQ(app.pasted.size(), 1u);
    const PasteSnapshot expected{item({{"text/plain", "hello"}, {"application/x-brisel-transient", ""}})};
    EXPECT_EQ(app.pasted[0], expected);
    EXPECT_EQ(board.items, users);
    // The marker belongs to the borrowed text alone; the user's own item must come back without
    // it.
    EXPECT_FALSE(board.items.front().data(Clipboard::transient));
    EXPECT_EQ(clipboard.ownChange(), int64_t(board.count));
    EXPECT_FALSE(clipboard.busy());
}

TEST_F(Insert, RestoresAnEmptyClipboardAsEmptyAndNeverPutsBackAConcealedItem) {
    const PasteSnapshot cases[] = {
        {},
        {item({{"text/plain", "hunter2"}, {"x-kde-passwordManagerHint", "secret"}})},
    };
    // Both cases end with an empty board, for different reasons: the first had nothing to restore,
    // the second held a password which must not be offered again.
    for (const PasteSnapshot& before : cases) {
        board.items = before;
        QCoro::waitFor(clipboard.insert("hello"));
        EXPECT_TRUE(board.items.empty());
    }
}

// xterm pastes only PRIMARY: the text is offered there for the paste, then PRIMARY is what it
// was (another program's text as our own, or no owner), unless the user selected meanwhile.
TEST_F(Insert, InATerminalThatPastesThePrimarySelectionTheTextIsOfferedThereAndItIsGivenBack) {
    app.selectionTerminal = true;
    const PasteSnapshot selected{textItem("a word selected in xterm")};
    const PasteSnapshot expected{item({{"text/plain", "hello"}, {"application/x-brisel-transient", ""}})};
    struct Case {
        const char* name;
        PasteSnapshot before;
        std::optional<PasteSnapshot> meanwhile;
        PasteSnapshot after;
        bool ours;
    };
    const PasteSnapshot later{textItem("selected during the paste")};
    // Another program's text is written back, which makes us its owner; an empty selection is
    // given up again; a selection made during the paste stays, because restoring the older one
    // would destroy it.
    for (const Case& c : {
             Case{"another program's selection", selected, std::nullopt, selected, true},
             Case{"no selection", {}, std::nullopt, {}, false},
             Case{"the user selected meanwhile", selected, later, later, false},
         }) {
        SCOPED_TRACE(c.name);
        board.selection = c.before;
        board.selectionOurs = false;
        app.selectedMeanwhile = c.meanwhile;
        app.pasted.clear();
        QCoro::waitFor(clipboard.insert("hello"));
        ASSERT_EQ(app.pasted.size(), 1u);
        EXPECT_EQ(app.pasted[0], expected);
        EXPECT_EQ(board.selection, c.after);
        EXPECT_EQ(board.selectionOurs, c.ours);
        EXPECT_EQ(board.items, users);
    }
    // The counterpart: an application that pastes the clipboard must cause no write to the
    // selection at all.
    app.selectionTerminal = false;
    board.selectionWrites.clear();
    QCoro::waitFor(clipboard.insert("hello"));
    EXPECT_TRUE(board.selectionWrites.empty()) << "other programs paste the clipboard";
}

TEST_F(Insert, PastesAnImageWithItsDecodedFormOnlyWhenItDecodes) {
    const QByteArray png = pngBytes();
    QCoro::waitFor(clipboard.insertImage(png));
    QCoro::waitFor(clipboard.insertImage("not an image"));
    ASSERT_EQ(app.pasted.size(), 2u);
    EXPECT_EQ(app.pasted[0].front().data("image/png"), png);
    EXPECT_FALSE(app.pasted[0].front().image.isNull());
    EXPECT_EQ(app.pasted[1].front().data("image/png"), QByteArray("not an image"));
    EXPECT_TRUE(app.pasted[1].front().image.isNull());
    // The marker's data is empty, and comparing with empty bytes still demands its presence, since
    // data() gives no value for a type that is absent.
    for (const auto& p : app.pasted)
        EXPECT_EQ(p.front().data(Clipboard::transient), QByteArray());
    EXPECT_EQ(board.items, users);
}

} // namespace
