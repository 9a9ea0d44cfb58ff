// The tray application as real processes: a second launch hands over to the first and
// exits 0, SIGTERM ends the first cleanly, and without a display it says so in one line.
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <optional>
#include <vector>

#include <sys/resource.h>

namespace {

QProcessEnvironment environment(const QTemporaryDir& config, const QTemporaryDir& runtime) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("BRISEL_CONFIG_DIR", config.path());
    env.insert("XDG_RUNTIME_DIR", runtime.path());
    env.remove("QT_QPA_PLATFORM");
    return env;
}

bool waitForOutput(QProcess& p, const QByteArray& text, QByteArray& seen) {
    const QDeadlineTimer deadline(30000);
    while (!seen.contains(text) && !deadline.hasExpired()) {
        p.waitForReadyRead(200);
        seen += p.readAllStandardError();
    }
    return seen.contains(text);
}

} // namespace

TEST(ShellProcess, SecondLaunchOpensTheFirstsSettingsAndSigtermQuitsCleanly) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "no display";
    QTemporaryDir config, runtime;
    QFile::setPermissions(runtime.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcess first;
    first.setProcessEnvironment(environment(config, runtime));
    first.start(BRISEL_EXE, {});
    ASSERT_TRUE(first.waitForStarted(30000));
    QByteArray log;
    // Listening once the socket exists.
    const QDeadlineTimer deadline(30000);
    while (!QFile::exists(runtime.path() + "/brisel/instance.socket") && !deadline.hasExpired())
        first.waitForReadyRead(100);

    QProcess second;
    second.setProcessEnvironment(environment(config, runtime));
    second.start(BRISEL_EXE, {});
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(waitForOutput(first, "asked for the settings window", log)) << log.toStdString();

    ::kill(pid_t(first.processId()), SIGTERM);
    ASSERT_TRUE(first.waitForFinished(30000));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);
    EXPECT_FALSE(QFile::exists(runtime.path() + "/brisel/instance.socket"));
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
    QTemporaryDir config, runtime;
    QFile::setPermissions(runtime.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcess first;
    first.setProcessEnvironment(environment(config, runtime));
    // A low limit, so that the idle callers below would use every descriptor.
    first.setChildProcessModifier([] {
        const rlimit low{256, 256};
        ::setrlimit(RLIMIT_NOFILE, &low);
    });
    first.start(BRISEL_EXE, {});
    ASSERT_TRUE(first.waitForStarted(30000));
    const QString socket = runtime.path() + "/brisel/instance.socket";
    QByteArray log;
    ASSERT_TRUE(waitForOutput(first, "started, Accessibility", log)) << log.toStdString();

    std::vector<std::unique_ptr<QLocalSocket>> idle;
    for (int i = 0; i < 300; ++i) {
        auto caller = std::make_unique<QLocalSocket>();
        caller->connectToServer(socket);
        if (caller->waitForConnected(1000)) idle.push_back(std::move(caller));
    }
    QLocalSocket flood;
    flood.connectToServer(socket);
    ASSERT_TRUE(flood.waitForConnected(2000));
    const QByteArray lines = QByteArray("not a request\n").repeated(1 << 16);
    bool floodDropped = false;
    const QDeadlineTimer floodDeadline(5000);
    while (!floodDropped && !floodDeadline.hasExpired()) {
        flood.write(lines);
        flood.waitForBytesWritten(200);
        floodDropped = flood.state() != QLocalSocket::ConnectedState;
    }
    EXPECT_TRUE(floodDropped) << "a caller that sends more than one short line is hung up on";

    // Every idle caller is hung up on after a short while.
    const QDeadlineTimer idleDeadline(10000);
    const auto stillHeld = [&] {
        return std::count_if(idle.begin(), idle.end(), [](auto& c) {
            c->waitForReadyRead(0);
            return c->state() == QLocalSocket::ConnectedState;
        });
    };
    while (stillHeld() > 0 && !idleDeadline.hasExpired())
        QThread::msleep(100);
    EXPECT_EQ(stillHeld(), 0);

    QProcess second;
    second.setProcessEnvironment(environment(config, runtime));
    second.start(BRISEL_EXE, {});
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    EXPECT_TRUE(waitForOutput(first, "asked for the settings window", log)) << log.toStdString();
    EXPECT_EQ(first.state(), QProcess::Running) << log.toStdString();

    ::kill(pid_t(first.processId()), SIGTERM);
    ASSERT_TRUE(first.waitForFinished(30000));
    EXPECT_EQ(first.exitCode(), 0) << log.toStdString();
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
