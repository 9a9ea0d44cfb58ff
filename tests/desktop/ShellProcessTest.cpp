// The tray application as real processes: a second launch hands over to the first and
// exits 0, SIGTERM ends the first cleanly, and without a display it says so in one line.
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <optional>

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
    QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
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
