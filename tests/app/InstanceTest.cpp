// The single instance: where its folder is, and its listener under a flood of callers.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLocalSocket>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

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

// An instance listening in a folder of its own, with the address of its socket and the
// count of settings requests it heard.
struct Listening {
    Listening() {
        auto claimed = Instance::claim(dir.path());
        if (!claimed || !claimed.value()) return;
        instance = std::move(claimed).value();
        QObject::connect(instance.get(), &Instance::settingsAsked, [this] { ++asked; });
        const QByteArray path = QFile::encodeName(instance->socketPath());
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    }
    QTemporaryDir dir;
    std::unique_ptr<Instance> instance;
    sockaddr_un address{};
    int asked = 0;
};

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

// Callers that keep coming as fast as they can do not hold the event loop: it turns while
// they come, and a real request is still taken afterwards.
TEST(Instance, AFloodOfCallersLeavesTheEventLoopTurning) {
    Listening listening;
    ASSERT_TRUE(listening.instance);
    Instance* instance = listening.instance.get();
    const sockaddr_un& address = listening.address;
    int& asked = listening.asked;

    std::atomic<bool> stop{false};
    std::atomic<bool> gaveUp{false};
    std::atomic<int> connected{0};
    // Several callers at once, so that they come faster than the listener takes them.
    const auto flood = [&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!stop) {
            if (std::chrono::steady_clock::now() > deadline) {
                gaveUp = true;
                return;
            }
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) ++connected;
            ::close(fd);
        }
    };
    std::vector<std::thread> callers;
    for (int i = 0; i < 4; ++i)
        callers.emplace_back(flood);
    // Once the flood is under way, a turn of the event loop ends it.
    while (connected < 8 && !gaveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The longest the loop went without a turn while they came, for the record.
    QElapsedTimer turns;
    turns.start();
    qint64 longest = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { longest = std::max(longest, turns.restart()); });
    tick.start(2);
    QEventLoop loop;
    QTimer::singleShot(1000, &loop, [&] {
        stop = true;
        loop.quit();
    });
    QTimer::singleShot(15000, &loop, &QEventLoop::quit);
    loop.exec();
    tick.stop();
    stop = true;
    for (std::thread& caller : callers)
        caller.join();
    EXPECT_FALSE(gaveUp) << "the event loop did not turn while callers kept coming";
    std::printf("%d callers in about a second: longest event-loop turn %lld ms\n", connected.load(),
                static_cast<long long>(longest));

    // Without blocking: the listener has the flood's callers to take first.
    QLocalSocket caller;
    QObject::connect(&caller, &QLocalSocket::connected, [&] { caller.write("settings\n"); });
    caller.connectToServer(instance->socketPath());
    QElapsedTimer clock;
    clock.start();
    while (asked == 0 && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(asked, 1);
}

// Callers already waiting are taken a few per turn of the event loop, not all in one: a
// caller is hung up on once it has been heard, or dropped as the oldest.
TEST(Instance, WaitingCallersAreTakenAFewPerTurn) {
    Listening listening;
    ASSERT_TRUE(listening.instance);
    Instance* instance = listening.instance.get();
    const sockaddr_un& address = listening.address;
    int& asked = listening.asked;
    // As many as the listener's backlog holds.
    std::vector<int> waiting;
    for (;;) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd);
            break;
        }
        ASSERT_EQ(::write(fd, "settings\n", 9), 9);
        waiting.push_back(fd);
    }
    ASSERT_GT(waiting.size(), size_t(Instance::kMostPerWake));
    const auto hungUp = [&] {
        size_t n = 0;
        for (const int fd : waiting) {
            char byte;
            // A caller hung up on before its request was read sees a reset instead.
            const ssize_t got = ::recv(fd, &byte, 1, MSG_DONTWAIT | MSG_PEEK);
            n += got == 0 || (got < 0 && errno == ECONNRESET);
        }
        return n;
    };
    // One wake-up of the listener, as the event loop gives it, takes no more than a few.
    auto* listener = instance->findChild<QSocketNotifier*>();
    ASSERT_TRUE(listener);
    listener->setEnabled(false);
    QEvent ready(QEvent::SockAct);
    QCoreApplication::sendEvent(listener, &ready);
    // The callers it dropped are closed once deleted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_GT(hungUp(), 0u);
    EXPECT_LE(hungUp(), size_t(Instance::kMostPerWake));
    listener->setEnabled(true);
    // Past the few callers held at once the oldest go; the last ones are heard.
    QElapsedTimer clock;
    clock.start();
    while ((hungUp() < waiting.size() || asked == 0) && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(hungUp(), waiting.size());
    EXPECT_GT(asked, 0);
    for (const int fd : waiting)
        ::close(fd);
}
