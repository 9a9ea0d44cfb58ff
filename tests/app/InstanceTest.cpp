// The single instance: where its folder is, who it answers and when, and its listener
// under a flood of callers.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>
#include <QtCore/qtestsupport_core.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <future>
#include <optional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "SocketFlood.h"
#include "TestSupport.h"

#include "shell/Instance.h"

namespace {

class RuntimeDir {
  public:
    explicit RuntimeDir(const QString& value)
        : saved_(qgetenv("XDG_RUNTIME_DIR")), had_(qEnvironmentVariableIsSet("XDG_RUNTIME_DIR")) {
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(value));
    }
    ~RuntimeDir() {
        if (had_)
            qputenv("XDG_RUNTIME_DIR", saved_);
        else
            qunsetenv("XDG_RUNTIME_DIR");
    }

  private:
    QByteArray saved_;
    bool had_;
};

using Address = Instance::Address;

// A caller that has connected and sent `bytes`; -1 when the backlog is full.
int call(const Address& address, const QByteArray& bytes) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address.un), address.length) != 0) {
        ::close(fd);
        return -1;
    }
    if (!bytes.isEmpty()) (void)::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL);
    return fd;
}

// What a caller has been told so far: its answer, "" while none, "hung up" once closed.
QByteArray told(int fd) {
    char buffer[32];
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT | MSG_PEEK);
    if (got > 0) return QByteArray(buffer, int(got));
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return {};
    return "hung up";
}

// An instance listening for a folder of its own, and the count of settings requests it heard.
struct Listening {
    Listening() {
        auto claimed = Instance::claim(dir.path());
        if (!claimed || !claimed.value()) return;
        instance = std::move(claimed).value();
        QObject::connect(instance.get(), &Instance::settingsAsked, [this] { ++asked; });
        address = Instance::addressOf(instance->name());
    }
    QTemporaryDir dir;
    std::unique_ptr<Instance> instance;
    Address address;
    int asked = 0;
};

// Runs the event loop until `done` holds or 10 s have passed.
bool turnUntil(const std::function<bool()>& done) {
    return QTest::qWaitFor(done, 10000);
}

} // namespace

// A runtime folder that cannot hold the instance: a fresh private folder does, and one line
// says why.
TEST(Instance, AnUnusableRuntimeFolderFallsBackToAFreshOne) {
    struct Case {
        const char* name;
        // Makes the case under `root`, gives the XDG_RUNTIME_DIR to use; empty: cannot set up.
        std::function<QString(const QString& root)> plant;
    };
    const std::vector<Case> cases{
        {"a folder that does not exist", [](const QString& root) { return root + "/gone"; }},
        {"a file",
         [](const QString& root) {
             QFile f(root + "/file");
             return f.open(QIODevice::WriteOnly) ? f.fileName() : QString();
         }},
        {"brisel is a link",
         [](const QString& root) {
             return QDir(root).mkdir("elsewhere") && QFile::link(root + "/elsewhere", root + "/brisel")
                        ? root
                        : QString();
         }},
        {"brisel is a file",
         [](const QString& root) {
             QFile f(root + "/brisel");
             return f.open(QIODevice::WriteOnly) ? root : QString();
         }},
        {"brisel belongs to another user",
         [](const QString& root) {
             // Needs the right to give a file away, which root has.
             const QByteArray folder = QFile::encodeName(root + "/brisel");
             return ::mkdir(folder.constData(), 0700) == 0 && ::chown(folder.constData(), 65534, 65534) == 0
                        ? root
                        : QString();
         }},
        {"the socket's path is too long",
         [](const QString& root) {
             const QString deep = root + "/" + QString(60, 'd') + "/" + QString(60, 'e');
             return QDir().mkpath(deep) ? deep : QString();
         }},
    };
    for (const Case& c : cases) {
        QTemporaryDir root;
        const QString runtime = c.plant(root.path());
        if (runtime.isEmpty()) {
            EXPECT_NE(::geteuid(), 0u) << c.name << ": could not set up the case";
            continue;
        }
        const RuntimeDir env(runtime);
        const auto folder = Instance::privateFolder();
        ASSERT_TRUE(folder) << c.name << ": " << qPrintable(folder.error());
        EXPECT_FALSE(folder->path.startsWith(runtime)) << c.name;
        EXPECT_TRUE(folder->note.contains(folder->path)) << c.name << ": " << qPrintable(folder->note);
        EXPECT_FALSE(folder->note.contains('\n')) << c.name;
        auto claimed = Instance::claim(folder->path);
        ASSERT_TRUE(claimed) << c.name << ": " << qPrintable(claimed.error());
        EXPECT_TRUE(claimed.value()) << c.name;
    }
    // A usable one is the shared folder itself, without a note.
    QTemporaryDir root;
    const RuntimeDir env(root.path());
    const auto folder = Instance::privateFolder();
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->path, root.path() + "/brisel");
    EXPECT_TRUE(folder->note.isEmpty());
}

// A later launch is told it was taken only once the instance has taken the request: the
// answer follows the signal, and a launch the instance never answers says so within its wait.
TEST(Instance, ALaterLaunchIsToldOnlyOnceTheInstanceTookItsRequest) {
    Listening listening;
    ASSERT_TRUE(listening.instance);
    QByteArray toldAtSignal = "not asked";
    int answeredCaller = -1;
    QObject::connect(listening.instance.get(), &Instance::settingsAsked,
                     [&] { toldAtSignal = told(answeredCaller); });
    answeredCaller = call(listening.address, "settings\n");
    ASSERT_GE(answeredCaller, 0);
    ASSERT_TRUE(turnUntil([&] { return !told(answeredCaller).isEmpty(); }));
    EXPECT_EQ(toldAtSignal, "");
    EXPECT_EQ(told(answeredCaller), "taken\n");
    EXPECT_EQ(listening.asked, 1);
    ::close(answeredCaller);

    // A second claim of the same folder, from another thread as from another process.
    auto second = std::async(std::launch::async, [&] { return Instance::claim(listening.dir.path()); });
    ASSERT_TRUE(
        turnUntil([&] { return second.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    const auto claimed = second.get();
    ASSERT_TRUE(claimed) << qPrintable(claimed.error());
    EXPECT_FALSE(claimed.value());
    EXPECT_EQ(listening.asked, 2);

    // A listener that reads the request and never answers.
    const QByteArray mute = "brisel-test-mute-" + QByteArray::number(::getpid());
    const Address muteAddress = Instance::addressOf(mute);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&muteAddress.un), muteAddress.length), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    QElapsedTimer clock;
    clock.start();
    const Outcome unanswered = Instance::ask(mute);
    ASSERT_FALSE(unanswered);
    EXPECT_GE(clock.elapsed(), Instance::kAnswerWait.count() - 50);
    EXPECT_LT(clock.elapsed(), Instance::kAnswerWait.count() + 2000);
    EXPECT_TRUE(unanswered.error().contains("did not answer within 2 s")) << qPrintable(unanswered.error());
    EXPECT_FALSE(unanswered.error().contains('\n'));
    ::close(listener);
}

// What the instance does with a caller, by what the caller sent: a whole request is always
// answered, however many silent callers came before it; a silent caller is held until its
// deadline, and past the few held at once the one silent longest goes; one that sent
// anything else is hung up on at once; one that ends its request after a pause is answered.
TEST(Instance, CallerRules) {
    Listening listening;
    ASSERT_TRUE(listening.instance);
    const Address& address = listening.address;
    std::vector<int> silent;
    for (size_t i = 0; i < Instance::kMostSilent; ++i)
        silent.push_back(call(address, "set"));
    // Their turn comes before the later callers'.
    QTest::qWait(100);
    struct Case {
        const char* name;
        QByteArray sent;
        QByteArray told; // once the event loop has turned a while
    };
    const std::vector<Case> cases{
        {"a whole request past the silent ones", "settings\n", "taken\n"},
        {"a whole request and more", "settings\nsettings\nsettings\n", "taken\n"},
        {"a silent one past the few held", "s", ""},
        {"a wrong line", "open\n", "hung up"},
        {"a wrong byte", "x", "hung up"},
        {"nothing and an end", "", "hung up"},
    };
    std::vector<int> callers;
    for (const Case& c : cases) {
        callers.push_back(call(address, c.sent));
        if (c.sent.isEmpty()) ::shutdown(callers.back(), SHUT_WR);
    }
    QTest::qWait(200);
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(told(callers[i]), cases[i].told) << cases[i].name;
    EXPECT_EQ(listening.asked, 1) << "one opening for the launches that asked at once";
    // The newest silent one took the place of the oldest; the others are still held, and
    // one of them ends its request and is answered.
    EXPECT_EQ(told(silent[0]), "hung up");
    for (size_t i = 1; i < silent.size(); ++i)
        EXPECT_EQ(told(silent[i]), "") << "a silent caller is held until its deadline";
    ASSERT_EQ(::send(silent[1], "tings\n", 6, MSG_NOSIGNAL), 6);
    EXPECT_TRUE(turnUntil([&] { return told(silent[1]) == "taken\n"; }));
    // The rest are hung up on at their deadline.
    EXPECT_TRUE(turnUntil([&] {
        return std::all_of(silent.begin() + 2, silent.end(), [](int fd) { return told(fd) == "hung up"; });
    }));
    EXPECT_TRUE(turnUntil([&] { return told(callers[2]) == "hung up"; }));
    for (const int fd : silent)
        ::close(fd);
    for (const int fd : callers)
        ::close(fd);
}

// A silent caller's deadline is its own: dropping one at its deadline leaves a later one alone.
TEST(Instance, ASilentCallerIsDroppedAtItsOwnDeadline) {
    Listening listening;
    ASSERT_TRUE(listening.instance);
    const int early = call(listening.address, "se");
    QTest::qWait(int(Instance::kSilentWait.count() / 2));
    const int late = call(listening.address, "sett");
    ASSERT_TRUE(turnUntil([&] { return told(early) == "hung up"; }));
    EXPECT_EQ(told(late), "");
    ASSERT_EQ(::send(late, "ings\n", 5, MSG_NOSIGNAL), 5);
    EXPECT_TRUE(turnUntil([&] { return told(late) == "taken\n"; }));
    ::close(early);
    ::close(late);
}

// A program of another user holding the name cannot keep Brisel from starting: this run
// listens on a name of its own and says so, and it never asks that program anything.
TEST(Instance, ANameHeldByAnotherUserDoesNotStopTheStart) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to be another user";
    QTemporaryDir dir;
    const Address address = Instance::addressOf(Instance::nameFor(dir.path()));
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t other = ::fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        const bool listening =
            ::setuid(65534) == 0 &&
            ::bind(fd, reinterpret_cast<const sockaddr*>(&address.un), address.length) == 0 &&
            ::listen(fd, 4) == 0;
        (void)::write(ready[1], listening ? "y" : "n", 1);
        // Answers whatever comes, as a squatter would.
        for (;;) {
            const int caller = ::accept(fd, nullptr, nullptr);
            if (caller >= 0) (void)::write(caller, "taken\n", 6);
        }
    }
    char up = 0;
    ASSERT_EQ(::read(ready[0], &up, 1), 1);
    auto claimed = Instance::claim(dir.path());
    ::kill(other, SIGKILL);
    ::waitpid(other, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    ASSERT_EQ(up, 'y');
    ASSERT_TRUE(claimed) << qPrintable(claimed.error());
    ASSERT_TRUE(claimed.value()) << "told taken by another user's program";
    EXPECT_TRUE(claimed.value()->note().contains("another user (uid 65534)"))
        << qPrintable(claimed.value()->note());
}

// Callers already waiting are taken a few per turn of the event loop, not all in one.
TEST(Instance, WaitingCallersAreTakenAFewPerTurn) {
    Listening listening;
    ASSERT_TRUE(listening.instance);
    // As many as the listener's backlog holds.
    std::vector<int> waiting;
    for (int fd; (fd = call(listening.address, "settings\n")) >= 0;)
        waiting.push_back(fd);
    ASSERT_GT(waiting.size(), size_t(Instance::kMostPerWake));
    const auto answered = [&] {
        return size_t(
            std::count_if(waiting.begin(), waiting.end(), [](int fd) { return told(fd) == "taken\n"; }));
    };
    // One wake-up of the listener, as the event loop gives it, takes no more than a few.
    auto* listener = listening.instance->findChild<QSocketNotifier*>();
    ASSERT_TRUE(listener);
    listener->setEnabled(false);
    QEvent ready(QEvent::SockAct);
    QCoreApplication::sendEvent(listener, &ready);
    QCoreApplication::sendPostedEvents();
    QTest::qWait(50);
    EXPECT_GT(answered(), 0u);
    EXPECT_LE(answered(), size_t(Instance::kMostPerWake));
    listener->setEnabled(true);
    EXPECT_TRUE(turnUntil([&] { return answered() == waiting.size(); }));
    for (const int fd : waiting)
        ::close(fd);
}

// A peer that keeps opening connections and sending one byte on each, from several threads,
// while later launches ask: every launch is told the truth (taken, or that it failed) within
// its wait, and the main thread keeps turning.
TEST(Instance, AFloodOfOneByteCallersNeitherLosesNorStallsALaterLaunch) {
    Listening listening;
    ASSERT_TRUE(listening.instance);
    const Address& address = listening.address;
    constexpr int kLaunches = 10;
    std::atomic<int> taken{0}, failed{0};
    std::atomic<qint64> slowest{0};
    std::optional<SocketFlood> flood;
    std::thread launches;
    std::atomic<bool> launched{false};
    const qint64 worst = longestStall([&] {
        flood.emplace([&] { return call(address, "s"); });
        launches = std::thread([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            for (int i = 0; i < kLaunches; ++i) {
                QElapsedTimer clock;
                clock.start();
                const Outcome asked = Instance::ask(listening.instance->name());
                slowest = std::max<qint64>(slowest, clock.elapsed());
                ++(asked ? taken : failed);
            }
            launched = true;
        });
        (void)QTest::qWaitFor([&] { return launched.load(); }, 60000);
        QTest::qWait(100);
    });
    launches.join();
    flood->stop();
    std::printf("%d flood callers; launches taken %d, failed %d, told falsely %d; slowest %lld ms; "
                "longest main-thread stall %lld ms\n",
                flood->opened(), taken.load(), failed.load(), std::max(0, taken.load() - listening.asked),
                static_cast<long long>(slowest.load()), static_cast<long long>(worst));
    EXPECT_EQ(taken + failed, kLaunches);
    // Each one taken was heard: a launch answered at once is one opening of its own.
    EXPECT_EQ(listening.asked, taken.load());
    EXPECT_GT(taken, 0);
    EXPECT_LT(slowest, Instance::kAnswerWait.count() + 1000);
    EXPECT_LT(worst, 250 * kStallScale);
}
