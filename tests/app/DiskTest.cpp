// The bounded reader and the atomic replace over planted links, FIFOs, devices and sizes.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/Disk.h"

namespace {

using Kind = Disk::ReadFailure::Kind;

// Runs Disk::read() and Disk::replace() on real files in temporary folders. Each row of the larger
// tables has a function that plants something at the name x in a fresh Folder; the loop then makes
// one call and checks its outcome. Reading is judged by the kind of failure, replacing by content,
// mode, owner and inode before and after, and by what is left in the folder. The fresh folder for
// each row keeps a planted link or file from changing the next one.
struct Folder {
    QTemporaryDir dir;
    QString at(const char* name) const { return dir.path() + QLatin1Char('/') + QLatin1String(name); }
    // A failed assertion returns from this helper only: the test is marked as failed, but the
    // caller goes on.
    void write(const char* name, const QByteArray& bytes) const {
        QFile f(at(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // A file that cannot be opened gives the same empty bytes as an empty one, so compare the
    // result with content that is not empty.
    QByteArray bytes(const char* name) const {
        QFile f(at(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Temporaries begin with a dot and would be missed without Hidden; System adds FIFOs and links
    // to nothing.
    QStringList names() const {
        return QDir(dir.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }
};

// lstat describes a link itself and not its target, so a link left at the name cannot pass for a
// regular file. The result starts zeroed for the rows where nothing is there yet.
struct stat statOf(const QString& path) {
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st;
}

TEST(DiskRead, TakesOnlyARegularFileWithinItsCap) {
    struct Case {
        const char* name;
        // A plain function pointer: the lambdas capture nothing and reach the files only through
        // the Folder they are given.
        void (*plant)(const Folder&);
        Disk::Links links;
        std::optional<Kind> failure; // none: read
    };
    const Case cases[] = {
        {"a small file", [](const Folder& f) { f.write("x", "{}"); }, Disk::Links::follow, std::nullopt},
        {"exactly the cap", [](const Folder& f) { f.write("x", QByteArray(64, 'a')); }, Disk::Links::follow,
         std::nullopt},
        {"one byte over the cap", [](const Folder& f) { f.write("x", QByteArray(65, 'a')); },
         Disk::Links::follow, Kind::tooLarge},
        {"nothing there", [](const Folder&) {}, Disk::Links::follow, Kind::missing},
        {"a link to a file, followed",
         [](const Folder& f) {
             f.write("target", "{}");
             QFile::link(f.at("target"), f.at("x"));
         },
         Disk::Links::follow, std::nullopt},
        {"a link to a file, refused",
         [](const Folder& f) {
             f.write("target", "{}");
             QFile::link(f.at("target"), f.at("x"));
         },
         Disk::Links::refuse, Kind::link},
        {"a link to nothing", [](const Folder& f) { QFile::link(f.at("nowhere"), f.at("x")); },
         Disk::Links::follow, Kind::danglingLink},
        {"a FIFO with no writer",
         [](const Folder& f) { ::mkfifo(QFile::encodeName(f.at("x")).constData(), 0600); },
         Disk::Links::follow, Kind::notRegular},
        {"a link to /dev/zero", [](const Folder& f) { QFile::link("/dev/zero", f.at("x")); },
         Disk::Links::follow, Kind::notRegular},
        {"a folder", [](const Folder& f) { QDir().mkpath(f.at("x")); }, Disk::Links::follow,
         Kind::notRegular},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Folder folder;
        c.plant(folder);
        // The cap of 64 belongs to the table, where 64 bytes are read and 65 are tooLarge. A
        // reader that simply opened x and read to its end would never return from the FIFO or from
        // /dev/zero.
        const auto read = Disk::read(folder.at("x"), 64, c.links);
        if (!c.failure) {
            ASSERT_TRUE(read) << qPrintable(read.error().why());
            EXPECT_FALSE(read->bytes.isEmpty());
        } else {
            ASSERT_FALSE(read);
            EXPECT_EQ(read.error().kind, *c.failure) << qPrintable(read.error().why());
        }
    }
}

TEST(DiskReplace, WritesANewFileAndKeepsWhatTheOldOneWas) {
    const bool root = ::geteuid() == 0;
    struct Case {
        const char* name;
        void (*plant)(const Folder&);
        // With the default {} an existing file keeps its mode and a new one gets 0600; the row
        // with a forced mode turns 0644 into 0600.
        Disk::Replace how;
        mode_t mode;              // of the file afterwards
        bool linkTargetUntouched; // a link at the name is replaced, its target left alone
    };
    const Case cases[] = {
        {"no file yet", [](const Folder&) {}, {}, 0600, false},
        {"a private file stays private",
         [](const Folder& f) {
             f.write("x", "old");
             ::chmod(QFile::encodeName(f.at("x")).constData(), 0600);
         },
         {},
         0600,
         false},
        {"a shared file stays shared",
         [](const Folder& f) {
             f.write("x", "old");
             ::chmod(QFile::encodeName(f.at("x")).constData(), 0644);
         },
         {},
         0644,
         false},
        {"a forced mode wins",
         [](const Folder& f) {
             f.write("x", "old");
             ::chmod(QFile::encodeName(f.at("x")).constData(), 0644);
         },
         {0600, true, {}},
         0600,
         false},
        {"a planted link is replaced, never written through",
         [](const Folder& f) {
             f.write("victim", "victim");
             QFile::link(f.at("victim"), f.at("x"));
         },
         {},
         0600,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Folder folder;
        c.plant(folder);
        // Only root can give a file to another owner, so the check that ownership carries over
        // means most there. Links are left out, because chown would follow them and change the
        // victim.
        if (root && QFileInfo(folder.at("x")).isFile() && !QFileInfo(folder.at("x")).isSymLink()) {
            ASSERT_EQ(::chown(QFile::encodeName(folder.at("x")).constData(), 4321, 4321), 0);
        }
        const struct stat before = statOf(folder.at("x"));
        // Noted before the replace, which changes the answer. isFile() follows links, so the
        // second condition keeps a planted link from counting as an old file whose owner must
        // carry over.
        const bool existed = QFileInfo(folder.at("x")).isFile() && !QFileInfo(folder.at("x")).isSymLink();
        const auto done = Disk::replace(folder.at("x"), "new", c.how);
        ASSERT_TRUE(done) << qPrintable(done.error());
        EXPECT_EQ(folder.bytes("x"), "new");
        const struct stat after = statOf(folder.at("x"));
        EXPECT_TRUE(S_ISREG(after.st_mode));
        // The mask drops the file type and keeps the permission bits with set-user-ID,
        // set-group-ID and sticky, so none of these may appear unasked.
        EXPECT_EQ(after.st_mode & 07777, c.mode);
        if (existed) {
            EXPECT_NE(after.st_ino, before.st_ino); // a new file took the name
            EXPECT_EQ(after.st_uid, before.st_uid);
            EXPECT_EQ(after.st_gid, before.st_gid);
        }
        if (c.linkTargetUntouched) {
            EXPECT_EQ(folder.bytes("victim"), "victim");
        }
        const QStringList left = folder.names();
        EXPECT_EQ(left.filter(QStringLiteral(".brisel-")), QStringList()); // no temporary left
    }
}

TEST(DiskReplace, TheNewContentIsAFileOfItsOwnBesideTheOldUntilItIsRenamed) {
    struct Case {
        const char* name;
        Outcome answer; // of the step before the rename
    };
    const Case cases[] = {{"renamed", Done{}},
                          {"stopped before the rename", QStringLiteral("changed meanwhile")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Folder folder;
        folder.write("x", "old");
        QStringList seen;
        struct stat temporary {};
        Disk::Replace how;
        // Called once the new content is written and before it takes the name, the one moment when
        // both files exist. With x removed from the listing, the temporary is all that remains.
        how.beforeRename = [&]() -> Outcome {
            seen = folder.names();
            seen.removeAll(QStringLiteral("x"));
            // first() needs an entry, hence the guard. The size is asserted after the call, since
            // a fatal assertion cannot be used in a lambda that returns a value.
            if (seen.size() == 1) temporary = statOf(folder.dir.path() + QLatin1Char('/') + seen.first());
            EXPECT_EQ(folder.bytes("x"), "old"); // the name still holds the old file
            return c.answer;
        };
        const auto done = Disk::replace(folder.at("x"), "new", how);
        ASSERT_EQ(seen.size(), 1) << qPrintable(seen.join(' '));
        EXPECT_TRUE(seen.first().startsWith(QStringLiteral(".x.brisel-")));
        EXPECT_TRUE(S_ISREG(temporary.st_mode));
        EXPECT_EQ(temporary.st_nlink, 1u); // made new, not an existing file's second name
        // The hook's answer decides the outcome: Done lets the rename go ahead, while a text makes
        // replace() fail, with the old content still at the name. In both cases x is the only file
        // left.
        EXPECT_EQ(bool(done), c.answer.ok());
        EXPECT_EQ(folder.bytes("x"), c.answer.ok() ? "new" : "old");
        EXPECT_EQ(folder.names(), QStringList{QStringLiteral("x")});
    }
}

TEST(DiskReplace, RefusesAFolderAtTheName) {
    const Folder folder;
    QDir().mkpath(folder.at("x"));
    EXPECT_FALSE(Disk::replace(folder.at("x"), "new"));
    // The refusal must come before anything is removed: the folder is still there.
    EXPECT_TRUE(QFileInfo(folder.at("x")).isDir());
}

} // namespace
