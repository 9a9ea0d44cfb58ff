// The application's hook server in this process, flooded by a peer that makes up requests
// by the thousand: the main thread stays free and the newest request has the card.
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
#include "HookFlood.h"
#include "base/PrivateFolder.h"
#include "claude/AlertView.h"
#include "claude/ClaudeSessions.h"
#include "claude/HookServer.h"
#include "desktop/FloatingPanel.h"
#include "shell/LinuxServices.h"

namespace {

// On a thread of its own: `count` permission requests of as many sessions, 8 KiB texts each,
// each on its own connection, in rounds of `atOnce` held open together. Counts the
// connections that got a line back: taken, or answered "ask" past the waiting queue.
void flood(const QString& socket, int count, int atOnce, std::atomic<bool>& done,
           std::atomic<int>& answered) {
    for (int first = 0; first < count; first += atOnce) {
        std::vector<int> fds;
        for (int i = first; i < std::min(count, first + atOnce); ++i) {
            const int fd = HookFlood::connectTo(socket);
            if (fd < 0) continue;
            HookFlood::writeAll(fd, HookFlood::madeUpRequest(i, 8192), std::chrono::milliseconds(20000));
            fds.push_back(fd);
        }
        for (int fd : fds) {
            answered += HookFlood::readToEnd(fd, std::chrono::milliseconds(20000), true).startsWith("{\"");
            // The newest stays open: it holds the card.
            if (first + atOnce < count || fd != fds.back()) ::close(fd);
        }
    }
    done = true;
}

// The application's hook server, served on a private folder in this process.
struct Served {
    QTemporaryDir config, runtime;
    EnvVar configVar{"BRISEL_CONFIG_DIR", config.path().toUtf8()};
    std::unique_ptr<LinuxServices> services;
    TestApp model;
    QString socket;
    Outcome start() {
        auto opened = LinuxServices::open();
        if (!opened) return opened.error();
        services = std::move(opened).value();
        model = TestApp(services->platform());
        const QString folder = runtime.path() + QStringLiteral("/brisel");
        if (const Outcome made = PrivateFolder::claim(folder); !made) return made;
        HookServer& server = services->hookServer();
        server.setFolder(folder);
        socket = server.socketPath();
        ClaudeSessions& sessions = model.claudeSessions();
        return server.serve([&sessions](const ClaudeHook::Event& e) { sessions.handle(e); },
                            [&sessions](const QString& r) { sessions.requestGone(r); });
    }
    ~Served() {
        if (model) model.claudeSessions().closeAlert();
        model.reset();
        services.reset();
    }
};

} // namespace

// The main thread busy for a while (anything slow there will do) while a peer floods the
// server: the connections wait in the listener's queue, and all are served afterwards.
TEST(HookFlood, AFloodWhileTheMainThreadIsBusyIsServedAfterwards) {
    if (!haveDisplay()) GTEST_SKIP() << "no X display";
    Served served;
    const Outcome started = served.start();
    ASSERT_TRUE(started) << (started ? QString() : started.error()).toStdString();
    std::atomic<bool> done{false};
    std::atomic<int> answered{0};
    std::thread peer(flood, served.socket, 2000, 500, std::ref(done), std::ref(answered));
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const bool finished = QTest::qWaitFor([&] { return done.load(); }, 60000);
    peer.join();
    std::printf("flood while busy: %d of 2000 answered\n", answered.load());
    EXPECT_TRUE(finished);
    EXPECT_EQ(answered.load(), 2000);
}

TEST(HookFlood, TwoThousandMadeUpCardsLeaveTheMainThreadFree) {
    if (!haveDisplay()) GTEST_SKIP() << "no X display";
    Served served;
    const Outcome started = served.start();
    ASSERT_TRUE(started) << (started ? QString() : started.error()).toStdString();
    ClaudeSessions& sessions = served.model.claudeSessions();
    constexpr int kCards = 2000;
    std::atomic<bool> done{false};
    std::atomic<int> answered{0};
    bool finished = false;
    std::thread peer;
    const qint64 worst = longestStall([&] {
        peer = std::thread(flood, served.socket, kCards, 200, std::ref(done), std::ref(answered));
        finished = QTest::qWaitFor([&] { return done.load(); }, 60000);
        QTest::qWait(500);
    });
    peer.join();
    const bool shown = sessions.alertPanel().isVisible();
    auto* card = dynamic_cast<AlertView*>(sessions.alertPanel().hosted());
    const std::optional<QString> open = sessions.openRequest();
    ASSERT_TRUE(finished);
    std::printf("%d made-up cards: longest main-thread stall %lld ms\n", kCards,
                static_cast<long long>(worst));
    EXPECT_LT(worst, 200);
    EXPECT_EQ(answered.load(), kCards);
    // The last request holds the card; every other one has been answered.
    ASSERT_TRUE(shown);
    ASSERT_TRUE(card);
    ASSERT_TRUE(open);
    EXPECT_EQ(card->alert().requestID, open);
    EXPECT_EQ(served.services->hookServer().connections(), 1u);
}

// Silent connections and ones that send more than a frame may hold, without end: each
// costs only itself, the main thread stays free, and a hook's request still comes through.
TEST(HookFlood, SilentAndOversizedConnectionsCostOnlyThemselves) {
    if (!haveDisplay()) GTEST_SKIP() << "no X display";
    Served served;
    const Outcome started = served.start();
    ASSERT_TRUE(started) << (started ? QString() : started.error()).toStdString();
    std::atomic<bool> stop{false};
    std::atomic<int> made{0};
    std::thread peer;
    int taken = 0, asked = 0;
    const qint64 worst = longestStall([&] {
        peer = std::thread(HookFlood::silentAndOversized, served.socket, 300, std::ref(stop), std::ref(made));
        // At least 20 requests, and until the peer has made a thousand connections.
        for (int i = 0; i < 20 || (made < 1000 && i < 2000); ++i) {
            std::atomic<bool> done{false};
            std::atomic<int> answered{0};
            std::thread hook([&] {
                const int fd = HookFlood::connectTo(served.socket);
                HookFlood::writeAll(fd, HookFlood::madeUpRequest(i, 100), std::chrono::milliseconds(5000));
                answered +=
                    HookFlood::readToEnd(fd, std::chrono::milliseconds(5000), true) == "{\"taken\":true}\n";
                ::close(fd);
                done = true;
            });
            (void)QTest::qWaitFor([&] { return done.load(); }, 10000);
            hook.join();
            taken += answered;
            ++asked;
        }
        stop = true;
    });
    peer.join();
    std::printf("beside %d flooding connections: %d of %d requests taken, longest stall %lld ms\n",
                made.load(), taken, asked, static_cast<long long>(worst));
    EXPECT_EQ(taken, asked);
    EXPECT_LT(worst, 200);
}
