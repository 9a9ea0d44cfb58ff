// The tray application as real processes: a second launch hands over to the first and
// exits 0 once the first took it, or says it failed; SIGTERM ends the first cleanly; without
// a display it says so in one line.
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "../app/SocketFlood.h"
#include "BriselProcess.h"
#include "shell/Instance.h"

namespace {

QProcessEnvironment environment(const QTemporaryDir& config, const QTemporaryDir& runtime) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("BRISEL_CONFIG_DIR", config.path());
    env.insert("XDG_RUNTIME_DIR", runtime.path());
    env.remove("QT_QPA_PLATFORM");
    return env;
}

bool waitForOutput(QProcess& p, const QByteArray& text, QByteArray& seen, int timeoutMs = 30000) {
    const QDeadlineTimer deadline(timeoutMs);
    while (!seen.contains(text) && !deadline.hasExpired()) {
        p.waitForReadyRead(50);
        seen += p.readAllStandardError();
    }
    return seen.contains(text);
}

// The instance's socket for a runtime folder: the abstract name, and the file an earlier
// build listened on.
std::vector<Instance::Address> instanceAddresses(const QTemporaryDir& runtime) {
    Instance::Address file;
    const QByteArray path = QFile::encodeName(runtime.path() + "/brisel/instance.socket");
    file.un.sun_family = AF_UNIX;
    std::memcpy(file.un.sun_path, path.constData(), size_t(path.size()));
    file.length = sizeof file.un;
    return {Instance::addressOf(Instance::nameFor(runtime.path() + "/brisel")), file};
}

// A caller on whichever of those listens, having sent `bytes`; -1 when none took it.
int call(const std::vector<Instance::Address>& addresses, const QByteArray& bytes) {
    for (const Instance::Address& a : addresses) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&a.un), a.length) == 0) {
            if (!bytes.isEmpty()) (void)::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL);
            return fd;
        }
        ::close(fd);
    }
    return -1;
}

// The first launch, on folders of its own, once it has said it started.
struct First {
    bool start(const QString& exe = briselUnderTest()) {
        QFile::setPermissions(runtime.path(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        process.setProcessEnvironment(environment());
        process.start(exe, {});
        return process.waitForStarted(30000) && waitForOutput(process, "started, Accessibility", log);
    }
    QProcessEnvironment environment() const { return ::environment(config, runtime); }
    QTemporaryDir config, runtime;
    QProcess process;
    QByteArray log;
};

// A later launch for the same folders, run to its end; none when it kept running, as a tray.
struct Later {
    int status;
    QByteArray said;
};
std::optional<Later> launchAgain(const First& first, const QString& exe = briselUnderTest()) {
    QProcess later;
    later.setProcessEnvironment(first.environment());
    later.start(exe, {});
    if (!later.waitForFinished(30000)) {
        stop(later);
        return std::nullopt;
    }
    return Later{later.exitStatus() == QProcess::NormalExit ? later.exitCode() : -1,
                 later.readAllStandardError()};
}

// The count of `line` in the log once it is above `atLeast`, or after `timeoutMs`.
qsizetype countOnceAbove(QProcess& p, const QByteArray& line, qsizetype atLeast, QByteArray& seen,
                         int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    while (seen.count(line) <= atLeast && !deadline.hasExpired()) {
        p.waitForReadyRead(50);
        seen += p.readAllStandardError();
    }
    return seen.count(line);
}

bool hungUp(int fd) {
    char byte;
    const ssize_t got = ::recv(fd, &byte, 1, MSG_DONTWAIT | MSG_PEEK);
    return got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

} // namespace

TEST(ShellProcess, SecondLaunchOpensTheFirstsSettingsAndSigtermQuitsCleanly) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "no display";
    First first;
    ASSERT_TRUE(first.start(BRISEL_EXE)) << first.log.toStdString();
    const std::optional<Later> second = launchAgain(first, BRISEL_EXE);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->status, 0);
    EXPECT_EQ(second->said, "Brisel is already running: asked it to open its settings window.\n");
    EXPECT_TRUE(waitForOutput(first.process, "asked for the settings window", first.log))
        << first.log.toStdString();

    ::kill(pid_t(first.process.processId()), SIGTERM);
    ASSERT_TRUE(first.process.waitForFinished(30000));
    EXPECT_EQ(first.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.process.exitCode(), 0);
    EXPECT_FALSE(Instance::ask(Instance::nameFor(first.runtime.path() + "/brisel")))
        << "the name is free again";
}

TEST(ShellProcess, WithoutADisplayOneLineAndStatusOne) {
    QTemporaryDir config, runtime;
    QProcess p;
    QProcessEnvironment env = environment(config, runtime);
    env.remove("DISPLAY");
    p.setProcessEnvironment(env);
    p.start(BRISEL_EXE, {});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 1);
    const QByteArray err = p.readAllStandardError();
    EXPECT_EQ(err.count('\n'), 1) << err.toStdString();
    EXPECT_TRUE(err.startsWith("Brisel: no X11 display")) << err.toStdString();
    EXPECT_TRUE(p.readAllStandardOutput().isEmpty());
}

// Callers that connect and never hang up, up to past the descriptor limit, and one that sends
// an endless stream of lines: the running one hangs up on them, keeps listening and still
// answers the next launch.
TEST(ShellProcess, IdleAndFloodingCallersLeaveTheListenerAnswering) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "no display";
    First first;
    // A low limit, so that the idle callers below would use every descriptor.
    first.process.setChildProcessModifier([] {
        const rlimit low{256, 256};
        ::setrlimit(RLIMIT_NOFILE, &low);
    });
    ASSERT_TRUE(first.start(BRISEL_EXE)) << first.log.toStdString();
    const auto addresses = instanceAddresses(first.runtime);
    std::vector<int> idle;
    for (int i = 0; i < 300; ++i)
        if (const int fd = call(addresses, {}); fd >= 0) idle.push_back(fd);
    int flood = -1;
    // Once the listener has taken the idle ones out of its backlog.
    for (const QDeadlineTimer deadline(5000); flood < 0 && !deadline.hasExpired(); QThread::msleep(10))
        flood = call(addresses, {});
    ASSERT_GE(flood, 0);
    const QByteArray lines = QByteArray("not a request\n").repeated(1 << 12);
    bool floodDropped = false;
    const QDeadlineTimer floodDeadline(5000);
    while (!floodDropped && !floodDeadline.hasExpired()) {
        floodDropped =
            ::send(flood, lines.constData(), size_t(lines.size()), MSG_NOSIGNAL) < 0 && errno != EAGAIN;
        QThread::msleep(10);
    }
    EXPECT_TRUE(floodDropped) << "a caller that sends more than one short line is hung up on";

    // Every idle caller is hung up on after a short while.
    const QDeadlineTimer idleDeadline(10000);
    const auto stillHeld = [&] {
        return std::count_if(idle.begin(), idle.end(), [](int fd) { return !hungUp(fd); });
    };
    while (stillHeld() > 0 && !idleDeadline.hasExpired())
        QThread::msleep(100);
    EXPECT_EQ(stillHeld(), 0);
    for (const int fd : idle)
        ::close(fd);
    ::close(flood);

    const std::optional<Later> second = launchAgain(first, BRISEL_EXE);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->status, 0) << second->said.toStdString();
    EXPECT_TRUE(waitForOutput(first.process, "asked for the settings window", first.log))
        << first.log.toStdString();
    EXPECT_EQ(first.process.state(), QProcess::Running) << first.log.toStdString();

    ::kill(pid_t(first.process.processId()), SIGTERM);
    ASSERT_TRUE(first.process.waitForFinished(30000));
    EXPECT_EQ(first.process.exitCode(), 0) << first.log.toStdString();
}

TEST(ShellProcess, WithoutAnAbsoluteRuntimeFolderItStartsInAFreshPrivateFolder) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "no display";
    struct Case {
        const char* name;
        std::optional<QByteArray> runtime; // none: unset
    };
    for (const Case& c :
         {Case{"unset", std::nullopt}, Case{"empty", QByteArray()}, Case{"relative", "run/user"}}) {
        QTemporaryDir config, runtime;
        QProcessEnvironment env = environment(config, runtime);
        if (c.runtime)
            env.insert("XDG_RUNTIME_DIR", QString::fromUtf8(*c.runtime));
        else
            env.remove("XDG_RUNTIME_DIR");
        QProcess p;
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(runtime.path());
        p.start(BRISEL_EXE, {});
        ASSERT_TRUE(p.waitForStarted(30000)) << c.name;
        QByteArray log;
        EXPECT_TRUE(waitForOutput(p, "Brisel: started", log)) << c.name << ": " << log.toStdString();
        EXPECT_TRUE(log.contains("using " + QFile::encodeName(QDir::tempPath()) + "/brisel-")) << c.name;
        ::kill(pid_t(p.processId()), SIGTERM);
        ASSERT_TRUE(p.waitForFinished(30000)) << c.name;
        EXPECT_EQ(p.exitCode(), 0) << c.name << ": " << log.toStdString();
        EXPECT_FALSE(QFileInfo::exists(runtime.path() + "/run"))
            << c.name << ": nothing made in the working folder";
    }
}

// A peer that keeps opening connections to the instance's socket and sending one byte on
// each, while real later launches run one after another: each is either taken (exit 0, and
// the running one heard it) or says in one line that it failed (exit 1); none is told
// success falsely.
TEST(ShellProcess, LaterLaunchesUnderAConnectionFloodAreTakenOrSayTheyFailed) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "no display";
    First first;
    ASSERT_TRUE(first.start()) << first.log.toStdString();
    const auto addresses = instanceAddresses(first.runtime);
    SocketFlood flood([&] { return call(addresses, "s"); });
    QThread::msleep(500);

    constexpr int kLaunches = 10;
    const QByteArray heard = "another launch asked for the settings window";
    int taken = 0, failed = 0, falsely = 0;
    qint64 slowest = 0;
    for (int i = 0; i < kLaunches; ++i) {
        QElapsedTimer clock;
        clock.start();
        const std::optional<Later> later = launchAgain(first);
        if (!later) {
            ADD_FAILURE() << "launch " << i << " became a second tray";
            continue;
        }
        slowest = std::max(slowest, clock.elapsed());
        if (later->status == 0) {
            // The running one has heard it by now, if it ever will.
            if (countOnceAbove(first.process, heard, taken + falsely, first.log, 1000) > taken + falsely)
                ++taken;
            else
                ++falsely;
        } else {
            ++failed;
            EXPECT_EQ(later->status, 1) << later->said.toStdString();
            EXPECT_EQ(later->said.count('\n'), 1) << later->said.toStdString();
            EXPECT_TRUE(later->said.startsWith("Brisel: ")) << later->said.toStdString();
        }
    }
    flood.stop();
    std::printf("%d flood callers; of %d launches %d taken, %d failed, %d told falsely; slowest %lld ms\n",
                flood.opened(), kLaunches, taken, failed, falsely, static_cast<long long>(slowest));
    EXPECT_EQ(falsely, 0);
    EXPECT_GT(taken, 0);
    EXPECT_EQ(first.process.state(), QProcess::Running) << first.log.toStdString();
    stop(first.process);
}

TEST(ShellProcess, ARemovedRuntimeFolderNeverLeadsToASecondTray) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "no display";
    First first;
    ASSERT_TRUE(first.start()) << first.log.toStdString();
    const QByteArray heard = "another launch asked for the settings window";
    for (const bool wholeFolder : {false, true}) {
        const QString folder = first.runtime.path() + "/brisel";
        if (wholeFolder) {
            ASSERT_TRUE(QDir(folder).removeRecursively());
        } else {
            for (const QString& name :
                 QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System))
                ASSERT_TRUE(QFile::remove(folder + "/" + name)) << name.toStdString();
        }
        const qsizetype asked = first.log.count(heard);
        const std::optional<Later> later = launchAgain(first);
        if (!later) {
            ADD_FAILURE() << (wholeFolder ? "without the folder" : "without its files")
                          << ", a later launch became a second tray";
            continue;
        }
        EXPECT_EQ(later->status, 0) << later->said.toStdString();
        EXPECT_EQ(countOnceAbove(first.process, heard, asked, first.log, 1000), asked + 1)
            << first.log.toStdString();
    }
    EXPECT_EQ(first.process.state(), QProcess::Running) << first.log.toStdString();
    stop(first.process);
}
