// The log file a person reads: each line with its time and level, the file private and
// rotated, and nothing secret in it whatever fails.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtCore/qtestsupport_core.h>

#include <cstdio>
#include <functional>
#include <string_view>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "BarRig.h"
#include "FakeHttpServer.h"
#include "FakeMessages.h"
#include "base/FileLog.h"
#include "claude/ClaudeClient.h"
#include "services/APIKey.h"
#include "shell/LinuxServices.h"

namespace {

QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

mode_t modeOf(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 0777 : 0;
}

QByteArray readAll(std::FILE* f) {
    std::fflush(f);
    std::rewind(f);
    QByteArray out;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
        out.append(buffer, qsizetype(n));
    return out;
}

} // namespace

TEST(FileLog, LinesCarryTimeAndLevelAndDebugOnlyWhenAsked) {
    const QRegularExpression shape(QStringLiteral(
        R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}([+-]\d\d:\d\d|Z) (info|warning|debug) .+$)"));
    for (const bool debug : {false, true}) {
        QTemporaryDir dir;
        const QString folder = dir.path() + "/state/brisel";
        std::FILE* err = std::tmpfile();
        {
            FileLog log(folder, debug, err);
            log.line(QStringLiteral("Brisel: started, Accessibility on"));
            log.warning(
                QStringLiteral("Brisel: Fix grammar failed: The API key was not accepted.\nTry again."));
            log.debug(QStringLiteral("Brisel: skipped: drag started on a button"));
            log.flush();
            EXPECT_EQ(log.path(), folder + "/brisel.log");
        }
        const QList<QByteArray> lines = contents(folder + "/brisel.log").split('\n');
        ASSERT_EQ(lines.size(), debug ? 4 : 3) << "debug " << debug; // the last is empty
        for (qsizetype i = 0; i + 1 < lines.size(); ++i)
            EXPECT_TRUE(shape.match(QString::fromUtf8(lines[i])).hasMatch()) << lines[i].toStdString();
        EXPECT_TRUE(lines[0].endsWith(" info started, Accessibility on"));
        EXPECT_TRUE(
            lines[1].endsWith(" warning Fix grammar failed: The API key was not accepted. Try again."));
        if (debug) {
            EXPECT_TRUE(lines[2].endsWith(" debug skipped: drag started on a button"));
        }
        EXPECT_EQ(modeOf(folder + "/brisel.log"), 0600u);
        EXPECT_EQ(modeOf(folder), 0700u);
        // Standard error keeps the lines as they were, for the journal to date.
        const QByteArray said = readAll(err);
        EXPECT_TRUE(said.startsWith("Brisel: started, Accessibility on\nBrisel: Fix grammar failed:"))
            << said.toStdString();
        EXPECT_EQ(said.contains("drag started"), debug);
        std::fclose(err);
    }
}

TEST(FileLog, FolderFollowsTheStateHomeAndTheSwitchReadsDebug) {
    const QByteArray home = qgetenv("HOME"), state = qgetenv("XDG_STATE_HOME"), level = qgetenv("BRISEL_LOG");
    const struct {
        const char* state;
        QString folder;
    } cases[] = {
        {"/x/state", "/x/state/brisel"},
        {"", QDir::homePath() + "/.local/state/brisel"},
        {"relative/state", QDir::homePath() + "/.local/state/brisel"},
    };
    for (const auto& c : cases) {
        qputenv("XDG_STATE_HOME", c.state);
        EXPECT_EQ(FileLog::defaultFolder(), c.folder) << c.state;
    }
    for (const auto& [value, debug] :
         {std::pair{"debug", true}, {"DEBUG", true}, {"info", false}, {"", false}}) {
        qputenv("BRISEL_LOG", value);
        EXPECT_EQ(FileLog::debugAsked(), debug) << value;
    }
    qputenv("XDG_STATE_HOME", state);
    qputenv("BRISEL_LOG", level);
    if (state.isEmpty()) qunsetenv("XDG_STATE_HOME");
    if (level.isEmpty()) qunsetenv("BRISEL_LOG");
}

TEST(FileLog, PastTheSizeTheFileMovesAsideAndOneOldFileIsKept) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/brisel.log";
    const QString line(200, QLatin1Char('x'));
    {
        FileLog log(dir.path(), false, nullptr);
        // Three sizes' worth: the first old file is replaced by the second.
        for (qint64 written = 0; written < 3 * FileLog::kRotateAt; written += line.size())
            log.line(line);
        log.flush();
    }
    const qint64 now = QFileInfo(path).size(), old = QFileInfo(path + ".1").size();
    EXPECT_GT(now, 0);
    EXPECT_LE(now, FileLog::kRotateAt);
    EXPECT_GT(old, FileLog::kRotateAt - 1024);
    EXPECT_LE(old, FileLog::kRotateAt);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2)
        << QDir(dir.path()).entryList().join(' ').toStdString();
    EXPECT_EQ(modeOf(path), 0600u);
}

TEST(FileLog, AnOldFileIsMadePrivateAndALinkIsNotFollowed) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/brisel.log";
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("2026-01-01T00:00:00.000+00:00 info before\n");
        old.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    }
    {
        FileLog log(dir.path(), false, nullptr);
        log.line(QStringLiteral("Brisel: after"));
        log.flush();
    }
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_TRUE(contents(path).startsWith("2026-01-01T00:00:00.000+00:00 info before\n"));
    EXPECT_TRUE(contents(path).endsWith(" info after\n"));

    QTemporaryDir linked;
    const QString target = linked.path() + "/elsewhere";
    QFile(target).open(QIODevice::WriteOnly);
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(),
                        QFile::encodeName(linked.path() + "/brisel.log").constData()),
              0);
    {
        FileLog log(linked.path(), false, nullptr);
        log.line(QStringLiteral("Brisel: through a link"));
        log.flush();
    }
    EXPECT_TRUE(contents(target).isEmpty());
}

// A log that cannot be turned over or written costs the log only: the caller goes on, the
// file is written in place or given up with one line on standard error, and a folder or
// file that is not plainly ours is not written.
TEST(FileLog, ALogThatCannotBeWrittenCostsTheLogOnly) {
    const bool root = ::geteuid() == 0;
    struct Case {
        const char* name;
        std::function<void(const QString& folder)> arrange;
        // The file afterwards holds the line (written in place), or is as arranged.
        bool written;
        const char* said; // on standard error, once; empty: nothing
        mode_t folderMode;
    };
    // A container may refuse even root a mount.
    bool mountFailed = false;
    const QByteArray nearlyFull(int(FileLog::kRotateAt - 10), 'x');
    const auto fill = [&](const QString& folder) {
        QFile f(folder + "/brisel.log");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(nearlyFull);
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    };
    const Case cases[] = {
        {"the old log's name is a folder",
         [&](const QString& folder) {
             fill(folder);
             ASSERT_TRUE(QDir(folder).mkdir("brisel.log.1"));
         },
         true, "cannot be moved to", 0700},
        {"the folder is read-only",
         [&](const QString& folder) {
             const QByteArray name = QFile::encodeName(folder);
             if (::mount("tmpfs", name.constData(), "tmpfs", 0, "size=2m,mode=0700") != 0) {
                 mountFailed = true;
                 return;
             }
             fill(folder);
             ASSERT_EQ(
                 ::mount("tmpfs", name.constData(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=2m,mode=0700"), 0);
         },
         false, "cannot be opened (Read-only file system)", 0700},
        {"the file has a second name",
         [&](const QString& folder) {
             QFile(folder + "/../elsewhere").open(QIODevice::WriteOnly);
             ASSERT_EQ(::link(QFile::encodeName(folder + "/../elsewhere").constData(),
                              QFile::encodeName(folder + "/brisel.log").constData()),
                       0);
         },
         false, "has another name", 0700},
        {"the folder is open to others",
         [&](const QString& folder) { ::chmod(QFile::encodeName(folder).constData(), 0755); }, true, "",
         0700},
        {"the folder is another user's",
         [&](const QString& folder) {
             ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), 65534, 65534), 0);
         },
         false, "belongs to another user", 0700},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only root mounts a file system and gives a folder away.
        const bool mounts = std::string_view(c.name).find("read-only") != std::string_view::npos;
        if ((mounts || std::string_view(c.name).find("another user") != std::string_view::npos) && !root)
            continue;
        QTemporaryDir dir;
        const QString folder = dir.path() + "/brisel";
        ASSERT_TRUE(QDir().mkpath(folder));
        ::chmod(QFile::encodeName(folder).constData(), 0700);
        c.arrange(folder);
        if (mountFailed) {
            mountFailed = false;
            continue;
        }
        const QByteArray before = contents(folder + "/brisel.log");
        std::FILE* err = std::tmpfile();
        {
            FileLog log(folder, false, err);
            for (int i = 0; i < 3; ++i)
                log.line(QStringLiteral("Brisel: started, Accessibility on"));
            log.flush();
        }
        const QByteArray file = contents(folder + "/brisel.log");
        const QByteArray said = readAll(err);
        std::fclose(err);
        if (c.written) {
            EXPECT_TRUE(file.endsWith(" info started, Accessibility on\n")) << file.right(200).toStdString();
            EXPECT_LE(file.size(), FileLog::kRotateAt);
        } else {
            EXPECT_EQ(file, before);
        }
        EXPECT_EQ(modeOf(folder), c.folderMode);
        // Every line still on standard error, and the reason at most once.
        EXPECT_EQ(said.count("Brisel: started, Accessibility on\n"), 3) << said.toStdString();
        if (*c.said) {
            EXPECT_EQ(said.count(c.said), 1) << said.toStdString();
        } else {
            EXPECT_EQ(said.count('\n'), 3) << said.toStdString();
        }
        if (mounts) ::umount2(QFile::encodeName(folder).constData(), MNT_DETACH);
    }
}

// Parts that have no Log of their own warn through Qt: those lines reach the file.
TEST(FileLog, OurOwnQtWarningsReachTheFile) {
    QTemporaryDir dir;
    {
        FileLog log(dir.path(), false, nullptr);
        log.takeQtMessages();
        qWarning("Brisel: the settings file could not be read; it was kept as x");
        qWarning("QFont: not ours");
        log.flush();
    }
    qWarning("Brisel: after the log is gone");
    const QByteArray file = contents(dir.path() + "/brisel.log");
    EXPECT_TRUE(file.contains(" warning the settings file could not be read; it was kept as x\n"))
        << file.toStdString();
    EXPECT_FALSE(file.contains("not ours"));
    EXPECT_FALSE(file.contains("after the log"));
}

// A key and a selection go down roads that fail: the log says why, and holds neither.
TEST(FileLog, FailuresSayWhyAndNeverHoldTheKeyOrTheSelection) {
    const QString key = QStringLiteral("sk-ant-api03-Kq7vNeverLogged0000");
    const QString selection = QStringLiteral("Their is two mockups for Nightingale");
    const QString path = QStringLiteral("/nonexistent/Nightingale-plan.txt");
    QTemporaryDir dir;
    std::FILE* err = std::tmpfile();
    auto log = std::make_unique<FileLog>(dir.path(), true, err);
    {
        BarRig rig;
        FakeMessages::Server messages(rig.store, rig.secrets);
        QCoro::waitFor(APIKey::save(rig.secrets, key));
        ClaudeAccessService claude(messages.access);
        rig.logTo = log.get();
        rig.make(&claude);
        messages.server.respond(FakeMessages::error(401, "authentication_error", "invalid x-api-key"));
        BarController& bar = *rig.bar;

        bar.show(selection, QPointF(100, 100));
        bar.actions().perform(Action::aiFix);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return bar.state() && bar.state()->note && bar.state()->note->contains("API key"); },
            10000));

        bar.show(path, QPointF(100, 100));
        bar.actions().perform(Action::revealFile);
        ASSERT_TRUE(QTest::qWaitFor([&] { return bar.state() && bar.state()->note; }, 10000));
        rig.reset();
    }
    log.reset();
    const QByteArray file = contents(dir.path() + "/brisel.log");
    const QByteArray said = readAll(err);
    std::fclose(err);
    const QByteArray fix = QByteArray(" warning ") + Action(Action::aiFix).label().data() +
                           " failed: The API key was not accepted. invalid x-api-key\n";
    EXPECT_TRUE(file.contains(fix)) << file.toStdString();
    EXPECT_TRUE(file.contains(" warning No such file on this computer.\n")) << file.toStdString();
    for (const QByteArray& text : {file, said}) {
        for (const QString& secret :
             {key, selection, path, QStringLiteral("Nightingale"), QStringLiteral("Kq7v")})
            EXPECT_FALSE(text.contains(secret.toUtf8())) << secret.toStdString() << " in:\n"
                                                         << text.toStdString();
    }
}
