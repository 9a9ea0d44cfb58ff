// The executable's command-line modes load only what they use: the hook none of Qt nor the
// modules, the ask mode none of Qt's GUI. The dynamic loader's own record of a real run tells.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "base/Version.h"
#include "shell/Entry.h"

namespace {

// Every library file the loader opened for one run of the executable.
QByteArray loadedLibraries(const QStringList& arguments, const QByteArray& input) {
    // The run gets a fresh directory as its home and configuration folder, so the user's own
    // settings have no part in it, and the loader's files land there too and go when the directory
    // does.
    QTemporaryDir dir;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LD_DEBUG", "files");
    // The loader adds a dot and the process id to this name, so each process it records writes its
    // own file, such as ld.4711. The ld.* pattern below gathers them all.
    env.insert("LD_DEBUG_OUTPUT", dir.path() + "/ld");
    env.insert("BRISEL_CONFIG_DIR", dir.path());
    env.insert("HOME", dir.path());
    env.insert("PATH", "/usr/bin:/bin");
    // No socket exists at this path in the new directory, so a connection to the session bus fails
    // instead of reaching the desktop's real one.
    env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + dir.path() + "/no-bus");
    env.remove("DISPLAY");
    p.setProcessEnvironment(env);
    p.start(BRISEL_EXE, arguments);
    p.write(input);
    // Closing the channel gives the child its end of input; a mode that reads standard input to
    // the end would otherwise wait until the timeout.
    p.closeWriteChannel();
    // After 15 seconds the child is killed and what the loader has written is still read. The exit
    // status is not passed on, so callers judge by the record alone.
    if (!p.waitForFinished(15000)) p.kill();
    QByteArray record;
    for (const QString& name : QDir(dir.path()).entryList({"ld.*"})) {
        QFile f(dir.path() + "/" + name);
        if (f.open(QIODevice::ReadOnly)) record += f.readAll();
    }
    return record;
}

} // namespace

TEST(Entry, CommandLineModesLoadOnlyWhatTheyUse) {
    const struct Case {
        const char* name;
        QStringList arguments;
        QByteArray input;
        const char* needed;
        std::vector<const char*> unwanted;
    } cases[] = {
        {"hook",
         {"--hook"},
         R"({"hook_event_name":"Notification"})",
         "libxcb.so",
         {"libdbus-1", "libQt6Core", "libQt6Gui", "libQt6Widgets", "libX11.so", "brisel-app.so",
          "brisel-ask.so"}},
        {"ask",
         {"--ask", "aiFix"},
         "Their is two.",
         "libQt6Network",
         {"libQt6Gui", "libQt6Widgets", "libX11.so", "libatspi", "brisel-app.so"}},
    };
    for (const auto& c : cases) {
        const QByteArray record = loadedLibraries(c.arguments, c.input);
        // An empty record would pass each absence check below, so a library that the mode does
        // load must be found first.
        ASSERT_TRUE(record.contains(c.needed)) << c.name << ": the loader kept no record";
        // Names are matched as plain substrings of the record, so libQt6Core also finds
        // libQt6Core.so.6.
        for (const char* library : c.unwanted)
            EXPECT_FALSE(record.contains(library)) << c.name << " loads " << library;
    }
}

TEST(Entry, ModulesBesideTheProgramThenInItsLibraryFolder) {
    // The order is part of the expectation: the program's own folder comes first. The paths are
    // compared as text, so the ".." stays unresolved.
    EXPECT_EQ(Entry::modulePaths("/opt/b/bin/brisel", "m.so"),
              (std::vector<std::string>{"/opt/b/bin/m.so", "/opt/b/bin/../lib/brisel/m.so"}));
    // A program name without a slash names no folder to search from, so the list is empty.
    EXPECT_TRUE(Entry::modulePaths("brisel", "m.so").empty());
}

// A person asks what the program does without a display, and without starting it.
TEST(Entry, HelpAndVersionPrintWithoutADisplay) {
    const struct Case {
        QStringList arguments;
        QByteArray begins;
        std::vector<QByteArray> holds;
    } cases[] = {
        {{"--help"},
         "Usage: brisel [--ask ACTION | --snapshot DIR | --hook]\n",
         {"--snapshot DIR", "--hook", "-V, --version", "aiFix, aiRewrite,", "explainError", "FAILED:"}},
        {{"-h"}, "Usage: brisel", {}},
        {{"--version"}, "brisel " + Version::current().toUtf8() + "\nBuilt with Qt ", {}},
        {{"-V"}, "brisel " + Version::current().toUtf8() + "\n", {}},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        const QString record = dir.path() + "/ld";
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("DISPLAY");
        env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + dir.path() + "/no-bus");
        env.insert("LD_DEBUG", "files");
        // Without an output file the loader writes its record to standard error, which would break
        // the check below that standard error is empty.
        env.insert("LD_DEBUG_OUTPUT", record);
        p.setProcessEnvironment(env);
        p.start(BRISEL_EXE, c.arguments);
        // This also fails when the program could not be started, and it ends the whole test, so
        // the remaining cases do not run.
        ASSERT_TRUE(p.waitForFinished(15000)) << c.arguments.join(' ').toStdString();
        const QByteArray out = p.readAllStandardOutput();
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0) << c.arguments.join(' ').toStdString();
        EXPECT_TRUE(out.startsWith(c.begins)) << out.toStdString();
        for (const QByteArray& part : c.holds)
            EXPECT_TRUE(out.contains(part)) << part.toStdString() << " missing from:\n" << out.toStdString();
        EXPECT_TRUE(p.readAllStandardError().isEmpty());
        QByteArray loaded;
        for (const QString& name : QDir(dir.path()).entryList({"ld.*"})) {
            QFile f(dir.path() + "/" + name);
            if (f.open(QIODevice::ReadOnly)) loaded += f.readAll();
        }
        EXPECT_FALSE(loaded.contains("libQt6")) << c.arguments.join(' ').toStdString() << " loads Qt";
    }
}
