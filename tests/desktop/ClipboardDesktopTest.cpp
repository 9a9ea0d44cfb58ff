// Borrowing the real CLIPBOARD selection: another process owns it with several targets
// and answers the synthetic copy; what it reads back afterwards is the user's content.
#include "SelTestWindow.h"
#include "desktop/Clipboard.h"
#include "desktop/Keystroke.h"
#include "desktop/x11/X11Pasteboard.h"
#include "desktop/x11/X11Workspace.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QtCore/qtestsupport_core.h>

#include <algorithm>

#include <signal.h>

#include <gtest/gtest.h>

#include "DesktopSupport.h"

// Last: it brings Xlib's macros.
#include "desktop/x11/X11Keystroke.h"

namespace {

// Lets a stopped process go on when the test ends, however it ends.
struct ResumeAtExit {
    pid_t pid;
    ~ResumeAtExit() { ::kill(pid, SIGCONT); }
};

// The front application's answers to Ctrl+C and Ctrl+V, played by the test window.
class TestWindowKeys : public KeystrokeBackend {
  public:
    explicit TestWindowKeys(SelTestWindow& app) : app(app) {}
    void command(uint16_t key) override {
        if (key == Keystroke::keyC) {
            ++copies;
            if (!copyText.isEmpty()) app.ask("copy " + copyText);
        } else if (key == Keystroke::keyV) {
            pastedFormats = app.ask("formats");
        }
    }
    void repeat(uint16_t, int) override {}

    SelTestWindow& app;
    QString copyText;
    QString pastedFormats;
    int copies = 0;
};

const QString usersDump = "dump text/plain=" + QString::fromLatin1(QByteArray("the user's words").toHex()) +
                          " text/html=" + QString::fromLatin1(QByteArray("<b>the user's words</b>").toHex()) +
                          " application/x-sel-test=" + QString::fromLatin1(QByteArray("raw\x01\x02").toHex());

class ClipboardDesktop : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!haveDisplay()) GTEST_SKIP() << "no X display";
        ASSERT_TRUE(app.start());
        ASSERT_EQ(app.ask("own the user's words"), "owned");
        board = std::make_unique<X11Pasteboard>();
        clipboard = std::make_unique<Clipboard>(*board, keystroke);
    }

    // What the other process reads once it has heard of our restore.
    QString dumpOnceRestored() {
        QString dump;
        (void)QTest::qWaitFor([&] { return (dump = app.ask("dump")) == usersDump; });
        return dump;
    }

    SelTestWindow app;
    TestWindowKeys keys{app};
    Keystroke keystroke{&keys};
    std::unique_ptr<X11Pasteboard> board;
    std::unique_ptr<Clipboard> clipboard;
};

TEST_F(ClipboardDesktop, ASyntheticCopyReadsTheSelectionAndGivesBackEveryTarget) {
    ASSERT_EQ(app.ask("dump"), usersDump);
    keys.copyText = "the selected text";
    EXPECT_EQ(QCoro::waitFor(clipboard->copySelection()), QString("the selected text"));
    EXPECT_EQ(clipboard->ownChange(), int64_t(board->changeCount()));
    EXPECT_EQ(dumpOnceRestored(), usersDump);
}

TEST_F(ClipboardDesktop, ARealCtrlCInTheFrontApplicationGivesItsSelection) {
    const auto opened = XConnection::open();
    if (!opened) GTEST_SKIP() << "no XTest or XInput 2";
    const std::shared_ptr<XConnection> connection = *opened;
    X11Workspace workspace;
    X11Keystroke xtest(connection, std::make_shared<X11Keyboard>(connection), std::make_shared<KeyLedger>(),
                       [&] { return workspace.frontApplication(); });
    Keystroke real(&xtest);
    Clipboard realClipboard(*board, real);
    SelUser::click(app.textStart + QPoint(app.firstWordWidth / 2, 0), 2);
    EXPECT_EQ(QCoro::waitFor(realClipboard.copySelection()), QString("alpha"));
    EXPECT_EQ(dumpOnceRestored(), usersDump);
}

TEST_F(ClipboardDesktop, APasteIsMarkedAsOursAndTheUsersClipboardComesBack) {
    QCoro::waitFor(clipboard->insert("pasted"));
    EXPECT_TRUE(keys.pastedFormats.contains("application/x-brisel-transient"))
        << keys.pastedFormats.toStdString();
    EXPECT_TRUE(keys.pastedFormats.contains("text/plain"));
    // The other process learns of our restore through an event of its own, a moment later.
    QString after;
    EXPECT_TRUE(QTest::qWaitFor([&] {
        after = app.ask("formats");
        return !after.contains("application/x-brisel-transient");
    })) << after.toStdString();
    EXPECT_EQ(dumpOnceRestored(), usersDump);
}

TEST_F(ClipboardDesktop, APasswordManagersItemIsNotBorrowed) {
    ASSERT_EQ(app.ask("secret hunter2"), "secreted");
    keys.copyText = "the selected text";
    EXPECT_EQ(QCoro::waitFor(clipboard->copySelection()), std::nullopt);
    EXPECT_EQ(keys.copies, 0);
    const QString formats = app.ask("formats");
    EXPECT_TRUE(formats.contains("x-kde-passwordManagerHint")) << "still the manager's own item";
}

// The convention's concealed marker carries no data; it must still be seen, or the password
// would come back after the paste without the mark that keeps histories away from it.
TEST_F(ClipboardDesktop, AnEmptyConcealedMarkerIsSeenAndItsItemNotPutBack) {
    ASSERT_EQ(app.ask("conceal hunter2"), "concealed");
    ASSERT_TRUE(QTest::qWaitFor([&] { return board->data(Clipboard::concealedType).has_value(); }));
    EXPECT_TRUE(Clipboard::concealed(board->snapshot()));
    QCoro::waitFor(clipboard->insert("pasted"));
    EXPECT_TRUE(keys.pastedFormats.contains("application/x-brisel-transient"));
    QString after;
    EXPECT_TRUE(QTest::qWaitFor([&] {
        after = app.ask("formats");
        return !after.contains("application/x-brisel-transient");
    })) << after.toStdString();
    EXPECT_FALSE(after.contains("text/plain")) << "the password came back: " << after.toStdString();
}

TEST_F(ClipboardDesktop, TheChangeCountFollowsEveryOwner) {
    const uint64_t start = board->changeCount();
    ASSERT_EQ(app.ask("copy one"), "copied");
    EXPECT_TRUE(QTest::qWaitFor([&] { return board->changeCount() > start; }));
    const uint64_t afterOther = board->changeCount();
    board->write({});
    EXPECT_GT(board->changeCount(), afterOther) << "our own write counts at once";
    const uint64_t idle = board->changeCount();
    QTest::qWait(100);
    EXPECT_EQ(board->changeCount(), idle);
}

// What another client offers is read target by target, plain text under the toolkit's name.
TEST_F(ClipboardDesktop, ASnapshotHoldsEveryTargetOfTheOtherClient) {
    const PasteSnapshot items = board->snapshot();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items.front().data("text/plain"), QByteArray("the user's words"));
    EXPECT_EQ(items.front().data("text/html"), QByteArray("<b>the user's words</b>"));
    EXPECT_EQ(items.front().data("application/x-sel-test"), QByteArray("raw\x01\x02"));
    EXPECT_EQ(board->text(), QString("the user's words"));
}

// A stopped owner never answers; reading its clipboard must not stall the main thread for
// the toolkit's seconds, and the borrow then goes as for an empty clipboard.
TEST_F(ClipboardDesktop, AStoppedOwnerDoesNotFreezeTheBorrow) {
    ASSERT_FALSE(board->snapshot().empty());
    const pid_t owner = pid_t(app.pid());
    ASSERT_EQ(::kill(owner, SIGSTOP), 0);
    const ResumeAtExit resume{owner};
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(board->snapshot().empty());
    EXPECT_LT(timer.elapsed(), 2000);

    timer.restart();
    EXPECT_EQ(QCoro::waitFor(clipboard->copySelection()), std::nullopt);
    EXPECT_EQ(keys.copies, 1);
    EXPECT_LT(timer.elapsed(), 2000);
    timer.restart();
    EXPECT_EQ(board->text(), std::nullopt);
    EXPECT_EQ(board->data("text/html"), std::nullopt);
    EXPECT_LT(timer.elapsed(), 2000);

    ::kill(owner, SIGCONT);
    // Answering again, it is read whole: a late answer to a request it missed is not taken
    // for another's.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        const PasteSnapshot items = board->snapshot();
        return items.size() == 1 &&
               items.front().data("text/html") == QByteArray("<b>the user's words</b>") &&
               items.front().data("text/plain") == QByteArray("the user's words");
    }));
    // Nothing was written over the user's clipboard.
    EXPECT_EQ(app.ask("dump"), usersDump);
}

// A hung owner is asked off the main thread: the event loop keeps running while the copy
// road reads it, and when the focus moved on meanwhile, no copy chord goes out at all.
TEST_F(ClipboardDesktop, AHungOwnerFreezesNothingAndAMovedFocusGetsNoChord) {
    const pid_t owner = pid_t(app.pid());
    ASSERT_EQ(::kill(owner, SIGSTOP), 0);
    const ResumeAtExit resume{owner};
    // The largest pause of the event loop while the borrow runs.
    QElapsedTimer sinceTick;
    sinceTick.start();
    qint64 longest = 0;
    QTimer ticks;
    ticks.setInterval(5);
    QObject::connect(&ticks, &QTimer::timeout, [&] { longest = std::max(longest, sinceTick.restart()); });
    bool focusMoved = false;
    QTimer::singleShot(50, [&] { focusMoved = true; });
    ticks.start();
    sinceTick.restart();
    EXPECT_EQ(QCoro::waitFor(clipboard->copySelection([&] { return !focusMoved; })), std::nullopt);
    ticks.stop();
    EXPECT_EQ(keys.copies, 0) << "the chord went to whatever has the focus now";
    // A read on the main thread waits out the owner's time-out (250 ms) in one piece.
    EXPECT_LT(longest, 200);
    ::kill(owner, SIGCONT);
    EXPECT_EQ(dumpOnceRestored(), usersDump) << "the user's clipboard was left alone";
}

} // namespace
