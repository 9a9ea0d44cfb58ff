// Quitting waits for a clipboard borrow, but never longer than its limit.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

#include <QtCore/qtestsupport_core.h>

#include "desktop/Clipboard.h"
#include "desktop/fake/FakePasteboard.h"
#include "shell/BriselApp.h"

using namespace std::chrono_literals;

TEST(Quit, WaitsForTheBorrowToEndOrItsLimit) {
    FakePasteboard board;
    Keystroke keys; // sends nothing: the paste only has to borrow the clipboard
    QObject context;
    {
        // Free: at once.
        Clipboard clipboard(board, keys);
        bool done = false;
        BriselApp::afterBorrow(&clipboard, 10s, &context, [&] { done = true; });
        EXPECT_TRUE(done);
        done = false;
        BriselApp::afterBorrow(nullptr, 10s, &context, [&] { done = true; });
        EXPECT_TRUE(done);
    }
    {
        // Busy: when the clipboard is given back, once.
        Clipboard clipboard(board, keys,
                            Clipboard::Timings{.pollInterval = 1ms, .pasteWait = 50ms, .lateWindow = 60ms});
        auto paste = clipboard.insert(QStringLiteral("x"));
        ASSERT_TRUE(clipboard.busy());
        int calls = 0;
        BriselApp::afterBorrow(&clipboard, 60s, &context, [&] { ++calls; });
        EXPECT_EQ(calls, 0);
        EXPECT_TRUE(QTest::qWaitFor([&] { return calls > 0; }, 30000));
        EXPECT_FALSE(clipboard.busy());
        QCoreApplication::processEvents();
        EXPECT_EQ(calls, 1);
    }
    {
        // A borrow that does not end: the limit.
        Clipboard clipboard(board, keys,
                            Clipboard::Timings{.pollInterval = 1ms, .pasteWait = 3000ms, .lateWindow = 60ms});
        auto paste = clipboard.insert(QStringLiteral("x"));
        bool done = false;
        BriselApp::afterBorrow(&clipboard, 10ms, &context, [&] { done = true; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 30000));
        EXPECT_TRUE(clipboard.busy()) << "quit before the borrow ended";
        EXPECT_TRUE(QTest::qWaitFor([&] { return !clipboard.busy(); }, 30000));
    }
}
