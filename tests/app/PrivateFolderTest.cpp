/*
 * Checks the folder that holds private files, and the files made in it, against real folders,
 * links and permission bits under temporary directories. One test plants different things at a
 * path and asks for the path to be claimed; another leads the runtime directory variable through
 * its states; the last makes files and reads them back. The steps of the runtime test depend on
 * their order: the good folder is claimed first, then replaced by a link, and the fallback that
 * follows is remembered for the rest of the process.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "TestSupport.h"

#include "base/PrivateFolder.h"

namespace {

// Uses lstat, so a link is described itself and not its target. The mask drops the file type but
// keeps the setuid, setgid and sticky bits, so a comparison with 0700 also demands that those are
// clear. A failed call gives 0, which equals none of the expected modes.
mode_t modeOf(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

} // namespace

TEST(PrivateFolder, AcceptsOnlyAFolderOfOurOwnAndMakesItPrivate) {
    struct Case {
        const char* name;
        std::function<bool(const QString& folder, const QString& elsewhere)> plant; // false: cannot set up
        bool accepted;
    };
    const std::vector<Case> cases{
        {"missing: made 0700", [](const QString&, const QString&) { return true; }, true},
        {"our own with mode 0755: set to 0700",
         [](const QString& f, const QString&) {
             // The umask can only take bits away from 0755, so the case holds under any umask,
             // though a strict one may already give 0700.
             return ::mkdir(QFile::encodeName(f).constData(), 0755) == 0;
         },
         true},
        {"a symbolic link to a folder of ours",
         [](const QString& f, const QString& elsewhere) {
             // The target is a real folder of the same user, so a refusal can only come from the
             // link itself, not from who owns what it points to.
             return QDir().mkpath(elsewhere) && QFile::link(elsewhere, f);
         },
         false},
        {"a file in its place",
         [](const QString& f, const QString&) {
             // Opening for writing creates the file, and the local object closes it on return,
             // leaving an empty file at the path.
             QFile file(f);
             return file.open(QIODevice::WriteOnly);
         },
         false},
        {"a folder of another user",
         [](const QString& f, const QString&) {
             // Needs the right to give a file away, which root has.
             return ::mkdir(QFile::encodeName(f).constData(), 0700) == 0 &&
                    ::chown(QFile::encodeName(f).constData(), 65534, 65534) == 0;
         },
         false},
    };
    for (const Case& c : cases) {
        // A new directory for each case, so nothing planted by one case is met by the next.
        QTemporaryDir dir;
        const QString folder = dir.path() + "/brisel";
        if (!c.plant(folder, dir.path() + "/elsewhere")) {
            // Giving a folder away needs root. For an ordinary user the case is skipped without a
            // failure, but for root a setup that did not work counts as one.
            EXPECT_NE(::geteuid(), 0u) << c.name << ": could not set up the case";
            continue;
        }
        const Outcome claimed = PrivateFolder::claim(folder);
        EXPECT_EQ(claimed.ok(), c.accepted)
            << c.name << ": " << (claimed ? QStringLiteral("accepted") : claimed.error()).toStdString();
        // The mode is compared only after a claim that should succeed; nothing is asked about what
        // a refused path looks like afterwards.
        if (c.accepted) {
            EXPECT_EQ(modeOf(folder), 0700u) << c.name;
        }
    }
}

TEST(PrivateFolder, TheRuntimeFolderNeedsAnAbsoluteRuntimeDirectoryOfOurOwn) {
    QTemporaryDir runtime;
    {
        EnvVar var("XDG_RUNTIME_DIR", QByteArray());
        // Removes the variable altogether, so this case is an absent variable and not an empty
        // one.
        qunsetenv("XDG_RUNTIME_DIR");
        EXPECT_FALSE(PrivateFolder::runtimeFolder()) << "unset";
    }
    {
        EnvVar var("XDG_RUNTIME_DIR", "relative/run");
        EXPECT_FALSE(PrivateFolder::runtimeFolder()) << "relative";
    }
    {
        EnvVar var("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        EXPECT_EQ(PrivateFolder::runtimeFolder(), runtime.path() + "/brisel");
        EXPECT_EQ(PrivateFolder::path(), runtime.path() + "/brisel");
        // Two links in a row, brisel to other and other to the runtime directory. The chain ends
        // in a folder of our own, so ownership alone gives no reason to refuse it.
        ASSERT_TRUE(QFile::link(runtime.path(), runtime.path() + "/other"));
        // The earlier calls left a real folder here, and a link cannot be made while the name is
        // taken.
        QDir(runtime.path() + "/brisel").removeRecursively();
        ASSERT_TRUE(QFile::link(runtime.path() + "/other", runtime.path() + "/brisel"));
        EXPECT_FALSE(PrivateFolder::runtimeFolder()) << "a planted link";
        // Where runtimeFolder() gives nothing, path() still has to give a usable folder, and it
        // must not be the refused one.
        const QString fallback = PrivateFolder::path();
        EXPECT_FALSE(fallback.isEmpty());
        EXPECT_FALSE(fallback.startsWith(runtime.path())) << "a fresh folder under the temporary directory";
        EXPECT_TRUE(QFileInfo(fallback).fileName().startsWith("brisel-"));
        EXPECT_EQ(modeOf(fallback), 0700u);
        EXPECT_EQ(PrivateFolder::path(), fallback) << "made once per process";
    }
}

TEST(PrivateFolder, FilesAreMadeNewAndPrivate) {
    QTemporaryDir dir;
    // Same suffix and same folder twice, so the names can differ only by what createFile() adds
    // itself.
    auto first = PrivateFolder::createFile(".txt", dir.path());
    auto second = PrivateFolder::createFile(".txt", dir.path());
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->path, second->path);
    EXPECT_TRUE(QFileInfo(first->path).fileName().startsWith("brisel-"));
    EXPECT_TRUE(first->path.endsWith(".txt"));
    EXPECT_EQ(modeOf(first->path), 0600u);
    EXPECT_EQ(first->file->write("hello"), 5);
    // Closing flushes what QFile has buffered; without it the second QFile could find the file
    // still empty.
    first->file->close();
    QFile back(first->path);
    ASSERT_TRUE(back.open(QIODevice::ReadOnly));
    EXPECT_EQ(back.readAll(), "hello");
    EXPECT_FALSE(PrivateFolder::createFile(".txt", dir.path() + "/missing")) << "no folder, no file";
}
