// The application's hook server on the test desktop's bus, flooded by a peer that makes up
// requests by the thousand: the main thread stays free and the newest request has the card.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QTemporaryDir>
#include <QtCore/qtestsupport_core.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "../app/TestApp.h"
#include "../app/TestSupport.h"
#include "DesktopSupport.h"
#include "claude/AlertView.h"
#include "claude/ClaudeSessions.h"
#include "claude/HookServer.h"
#include "desktop/FloatingPanel.h"
#include "shell/LinuxServices.h"

namespace {

// On a thread of its own, so that building the messages costs the main thread nothing:
// `count` permission requests of as many sessions, 8 KiB texts each, sent without waiting.
// It stays connected until `leave`: a request whose caller has left loses its card.
void flood(int count, std::atomic<bool>& done, std::atomic<bool>& leave, int* answered) {
    {
        QDBusConnection peer =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("card-flood"));
        const QString text(8192, QChar('x'));
        std::vector<QDBusPendingCall> calls;
        for (int i = 0; i < count; ++i)
            calls.push_back(peer.asyncCall(madeUpRequest(i, text), 30000));
        int replies = 0;
        for (QDBusPendingCall& call : calls) {
            call.waitForFinished();
            replies += !call.isError();
        }
        if (answered) *answered = replies;
        done = true;
        while (!leave)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("card-flood"));
}

// The application's hook server, served on the test desktop's bus in this process.
struct Served {
    QTemporaryDir config;
    EnvVar configVar{"BRISEL_CONFIG_DIR", config.path().toUtf8()};
    std::unique_ptr<LinuxServices> services;
    TestApp model;
    Outcome start() {
        auto opened = LinuxServices::open();
        if (!opened) return opened.error();
        services = std::move(opened).value();
        model = TestApp(services->platform());
        ClaudeSessions& sessions = model.claudeSessions();
        return services->hookServer().serve([&sessions](const ClaudeHook::Event& e) { sessions.handle(e); },
                                            [&sessions](const QString& r) { sessions.requestGone(r); });
    }
    ~Served() {
        if (model) model.claudeSessions().closeAlert();
        model.reset();
        services.reset();
    }
};

} // namespace

// The main thread busy for a while (anything slow there will do) while a peer floods
// the server: more than libdbus holds unread arrives meanwhile, and the connection must
// still read and answer afterwards.
TEST(HookFlood, AFloodWhileTheMainThreadIsBusyLeavesTheBusAnswering) {
    if (!haveDisplay()) GTEST_SKIP() << "no X display";
    Served served;
    const Outcome started = served.start();
    ASSERT_TRUE(started) << (started ? QString() : started.error()).toStdString();
    std::atomic<bool> done{false}, leave{true};
    int answered = 0;
    std::thread peer(flood, 2000, std::ref(done), std::ref(leave), &answered);
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const bool finished = QTest::qWaitFor([&] { return done.load(); }, 40000);
    peer.join();
    std::printf("flood while busy: %d of 2000 answered\n", answered);
    EXPECT_TRUE(finished);
    EXPECT_TRUE(answersPing(QDBusConnection::sessionBus().baseService()));
}

TEST(HookFlood, TwoThousandMadeUpCardsLeaveTheMainThreadFree) {
    if (!haveDisplay()) GTEST_SKIP() << "no X display";
    Served served;
    const Outcome started = served.start();
    ASSERT_TRUE(started) << (started ? QString() : started.error()).toStdString();
    ClaudeSessions& sessions = served.model.claudeSessions();
    constexpr int kCards = 2000;
    std::atomic<bool> done{false}, leave{false};
    bool finished = false;
    std::thread peer;
    const qint64 worst = longestStall([&] {
        peer = std::thread(flood, kCards, std::ref(done), std::ref(leave), nullptr);
        finished = QTest::qWaitFor([&] { return done.load(); }, 60000);
        QTest::qWait(500);
    });
    const bool shown = sessions.alertPanel().isVisible();
    auto* card = dynamic_cast<AlertView*>(sessions.alertPanel().hosted());
    const std::optional<QString> open = sessions.openRequest();
    leave = true;
    peer.join();
    ASSERT_TRUE(finished);
    std::printf("%d made-up cards: longest main-thread stall %lld ms\n", kCards,
                static_cast<long long>(worst));
    EXPECT_LT(worst, 200);
    // One of the last requests holds the card (past the server's backlog a request is
    // answered at once); every other one has been answered.
    ASSERT_TRUE(shown);
    ASSERT_TRUE(card);
    ASSERT_TRUE(open);
    EXPECT_EQ(card->alert().requestID, open);
    EXPECT_GT(open->toInt(), kCards - 1 - HookServer::kMostWaiting);
}
