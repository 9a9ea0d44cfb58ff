// Quitting waits for a clipboard borrow, but never longer than its limit.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

#include "desktop/Clipboard.h"
#include "desktop/fake/FakePasteboard.h"
#include "shell/BriselApp.h"

using namespace std::chrono_literals;

namespace {
// Turns the event loop until `done` holds, with a generous deadline.
bool waitFor(const std::function<bool()>& done) {
    const QDeadlineTimer deadline(30000);
    while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}
} // namespace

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
        Clipboard clipboard(board, keys, Clipboard::Timing{1ms, 12, 50ms, 60ms});
        auto paste = clipboard.insert(QStringLiteral("x"));
        ASSERT_TRUE(clipboard.busy());
        int calls = 0;
        BriselApp::afterBorrow(&clipboard, 60s, &context, [&] { ++calls; });
        EXPECT_EQ(calls, 0);
        EXPECT_TRUE(waitFor([&] { return calls > 0; }));
        EXPECT_FALSE(clipboard.busy());
        QCoreApplication::processEvents();
        EXPECT_EQ(calls, 1);
    }
    {
        // A borrow that does not end: the limit.
        Clipboard clipboard(board, keys, Clipboard::Timing{1ms, 12, 3000ms, 60ms});
        auto paste = clipboard.insert(QStringLiteral("x"));
        bool done = false;
        BriselApp::afterBorrow(&clipboard, 10ms, &context, [&] { done = true; });
        EXPECT_TRUE(waitFor([&] { return done; }));
        EXPECT_TRUE(clipboard.busy()) << "quit before the borrow ended";
        EXPECT_TRUE(waitFor([&] { return !clipboard.busy(); }));
    }
}
