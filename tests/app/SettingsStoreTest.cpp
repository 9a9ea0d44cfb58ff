/*
 * Runs the settings store on temporary folders and checks what ends up on disk, mostly by opening
 * a second store on the same folder so that nothing can come from the first one's memory. A write
 * merges into the current settings.json, moves large data to files in settings.data, and puts a
 * file it cannot read aside under a settings.json.unreadable- name before replacing it. The later
 * tests plant odd files, old copies, other writers and wrong permissions first, then check both
 * the outcome of a setter and what it left in the folder. Several depend on order: the file has to
 * be planted and closed before the store reads it.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include "services/SettingsStore.h"

namespace {

// A file that is missing or does not open reads as empty, so a comparison with expected bytes
// fails instead of stopping the test.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Tells whether a file was touched: replacing it by a rename gives another inode, while rewriting
// it in place moves the modification time.
struct StatId {
    ino_t inode = 0;
    timespec mtime{};
};

// Follows symbolic links. The result of stat is not checked, so a path that does not exist gives
// zeros.
StatId statOf(const QString& path) {
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return {st.st_ino, st.st_mtim};
}

} // namespace

TEST(SettingsStore, ValuesKeepTheirTypeAcrossAFreshLoad) {
    QTemporaryDir dir;
    // The explicit length keeps the leading zero byte; without it the literal would end there and
    // the blob would be empty.
    SettingsDict nested{
        {"flag", true}, {"blob", QByteArray("\x00\x01", 2)}, {"inner", SettingsDict{{"n", 3}}}};
    struct Case {
        const char* name;
        SettingsValue value;
    } cases[] = {
        {"true", true},
        {"false", false},
        {"integer", qint64(1) << 40},
        {"negative integer", -7},
        {"whole double stays double", 1.0},
        {"double", 0.25},
        {"text", QString::fromUtf8("Grüße “quoted” \n line")},
        {"empty text", QString()},
        {"text list", QStringList{"a", "", "ü"}},
        {"empty list", QStringList{}},
        {"data", QByteArray("\x00\xff binary", 9)},
        {"empty data", QByteArray()},
        {"dictionary", nested},
        {"empty dictionary", SettingsDict{}},
        // Texts that look like the file's own tags stay texts.
        {"tag-like text", QStringLiteral("$data")},
    };
    {
        // This store is gone before the next one opens, so the values compared below can only come
        // from the files.
        SettingsStore store(dir.path());
        for (const auto& c : cases)
            ASSERT_TRUE(store.set(c.name, c.value)) << c.name;
    }
    SettingsStore fresh(dir.path());
    for (const auto& c : cases) {
        const auto v = fresh.value(c.name);
        ASSERT_TRUE(v.has_value()) << c.name;
        // The index names the type held in the variant. It catches a value that comes back under
        // another type, such as 1.0 read as the integer 1.
        EXPECT_EQ(v->value.index(), c.value.value.index()) << c.name;
        EXPECT_TRUE(*v == c.value) << c.name;
    }
}

TEST(SettingsStore, TypedGettersTellMissingFromPresentAndMismatched) {
    QTemporaryDir dir;
    SettingsStore store(dir.path());
    // A getter returns an empty optional for a missing key, which differs from a stored false; the
    // same key is checked again below once false is set.
    EXPECT_FALSE(store.boolean("approveFromAlert").has_value());
    store.setBool("approveFromAlert", false);
    store.setInteger("count", 3);
    store.setText("name", "x");

    EXPECT_EQ(store.boolean("approveFromAlert"), false);
    EXPECT_FALSE(store.boolean("count").has_value()) << "an integer is not a truth value";
    EXPECT_FALSE(store.integer("name").has_value());
    EXPECT_EQ(store.number("count"), 3.0) << "numbers read integers too";
    EXPECT_FALSE(store.textList("name").has_value());
    EXPECT_FALSE(store.data("name").has_value());

    EXPECT_TRUE(store.remove("approveFromAlert"));
    EXPECT_FALSE(store.contains("approveFromAlert"));
    // Removing a key that does not exist counts as success, since the wanted state already holds.
    EXPECT_TRUE(store.remove("never-there"));
    EXPECT_FALSE(SettingsStore(dir.path()).contains("approveFromAlert")) << "removal is written at once";
    EXPECT_EQ(SettingsStore(dir.path()).keys(), (QStringList{"count", "name"}));
}

TEST(SettingsStore, UnreadableOrForeignEntriesCountAsMissing) {
    QTemporaryDir dir;
    struct Case {
        const char* name;
        const char* file;
    } cases[] = {
        {"not json", "{ this is not json"},
        {"not an object", "[1, 2]"},
        {"mixed list and escaping side reference",
         R"({"list": [1, "a"], "ref": {"$file": "../../etc/passwd"}, "ok": true})"},
    };
    // Each round overwrites the same file, and the new store made after the close sees just that
    // content. In the third case the object itself parses, so only the mixed list and the
    // reference leading out of the folder count as missing.
    for (const auto& c : cases) {
        QFile f(dir.path() + "/settings.json");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.file);
        f.close();
        SettingsStore store(dir.path());
        EXPECT_FALSE(store.contains("list")) << c.name;
        EXPECT_FALSE(store.contains("ref")) << c.name;
        // Bad content does not lock the store: the next setter still works, and its value reads
        // back from disk.
        EXPECT_TRUE(store.setText("after", "written")) << c.name;
        EXPECT_EQ(SettingsStore(dir.path()).text("after"), QStringLiteral("written")) << c.name;
    }
}

// Renaming a new file over settings.json would replace the link itself and cut it off from the
// linked file, so the store has to find the target and write there.
TEST(SettingsStore, WritesThroughASymbolicLinkToItsTarget) {
    QTemporaryDir dir;
    QDir(dir.path()).mkdir("dotfiles");
    QDir(dir.path()).mkdir("config");
    const QString target = dir.path() + "/dotfiles/brisel.json";
    const QString link = dir.path() + "/config/settings.json";
    QFile t(target);
    ASSERT_TRUE(t.open(QIODevice::WriteOnly));
    t.write(R"({"kept": 1})");
    t.close();
    ASSERT_TRUE(QFile::link(target, link));

    SettingsStore store(dir.path() + "/config");
    ASSERT_TRUE(store.setBool("sounds", true));
    EXPECT_TRUE(QFileInfo(link).isSymLink()) << "the link must not be replaced by a plain file";
    EXPECT_TRUE(readAll(target).contains("\"sounds\""));
    // The member that was in the target before is merged into the write, not dropped.
    EXPECT_EQ(SettingsStore(dir.path() + "/config").integer("kept"), 1);
}

TEST(SettingsStore, LargeDataLivesInASideFileThatSmallSettersLeaveAlone) {
    QTemporaryDir dir;
    SettingsStore store(dir.path());
    const QByteArray big(4 * 1024 * 1024, 'p');
    ASSERT_TRUE(store.setData("pinnedClips", big));
    // 4 MiB of data went in, so a main file below 1 KiB shows that the bytes are stored elsewhere.
    EXPECT_LT(QFileInfo(store.filePath()).size(), 1024) << "the main file only references the data";
    const QStringList side = QDir(dir.path() + "/settings.data").entryList(QDir::Files);
    ASSERT_EQ(side.size(), 1);
    const QString sidePath = dir.path() + "/settings.data/" + side.first();
    // Taken before an unrelated setter runs. The same inode and the same nanoseconds afterwards
    // mean that the large file was neither replaced nor rewritten for one small flag.
    const StatId before = statOf(sidePath);

    ASSERT_TRUE(store.setBool("sounds", true));
    const StatId after = statOf(sidePath);
    EXPECT_EQ(after.inode, before.inode);
    EXPECT_EQ(after.mtime.tv_nsec, before.mtime.tv_nsec);
    EXPECT_EQ(SettingsStore(dir.path()).data("pinnedClips"), big);

    // Replacing and removing the data leaves no stale side file behind.
    const QByteArray other(SettingsStore::kSideFileThreshold + 1, 'q');
    ASSERT_TRUE(store.setData("pinnedClips", other));
    // New data goes under another file name, so the old path has to disappear. One byte over the
    // threshold is enough to use a side file again.
    EXPECT_FALSE(QFileInfo::exists(sidePath));
    EXPECT_EQ(SettingsStore(dir.path()).data("pinnedClips"), other);
    ASSERT_TRUE(store.remove("pinnedClips"));
    EXPECT_TRUE(QDir(dir.path() + "/settings.data").entryList(QDir::Files).isEmpty());
}

// Two stores on one folder stand in for two processes. The first still holds "dark" in memory when
// the second writes "lite".
TEST(SettingsStore, AWriteKeepsWhatAnotherProcessStoredMeanwhile) {
    QTemporaryDir dir;
    SettingsStore mine(dir.path());
    ASSERT_TRUE(mine.setText("barTheme", "dark"));
    SettingsStore theirs(dir.path());
    // Same size, and most likely within the same clock tick.
    ASSERT_TRUE(theirs.setText("barTheme", "lite"));
    // This write has to start from what is in the file now. Size and modification time may not
    // reveal the change, as "dark" and "lite" are equally long, and writing from memory would
    // bring "dark" back.
    ASSERT_TRUE(mine.setBool("sounds", true));
    SettingsStore fresh(dir.path());
    EXPECT_EQ(fresh.text("barTheme"), QStringLiteral("lite"));
    EXPECT_EQ(fresh.boolean("sounds"), true);
    // The merge also refreshes the writing store's own view, so it no longer answers "dark".
    EXPECT_EQ(mine.text("barTheme"), QStringLiteral("lite"));
}

TEST(SettingsStore, AFailedWriteReportsItAndKeepsNothing) {
    QTemporaryDir dir;
    // A plain file where the folder should be: nothing can be created below it.
    const QString blocked = dir.path() + "/blocked";
    QFile f(blocked);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    SettingsStore store(blocked);
    EXPECT_FALSE(store.setBool("sounds", true));
    // The value is not kept in memory either: a reader must not see a setting that the next start
    // would not find.
    EXPECT_FALSE(store.contains("sounds"));
    EXPECT_FALSE(store.setDouble("nan", std::nan("")));
}

TEST(SettingsStore, FolderComesFromTheEnvironment) {
    // Both variables belong to the whole process, so their values are saved here and put back at
    // the end for the tests that follow.
    const QByteArray savedOwn = qgetenv("BRISEL_CONFIG_DIR");
    const QByteArray savedXdg = qgetenv("XDG_CONFIG_HOME");
    qunsetenv("BRISEL_CONFIG_DIR");
    qputenv("XDG_CONFIG_HOME", "/x/config");
    EXPECT_EQ(SettingsStore::defaultFolder(), QStringLiteral("/x/config/brisel"));
    // A relative XDG_CONFIG_HOME is ignored and the folder falls back to .config in the home
    // folder.
    qputenv("XDG_CONFIG_HOME", "relative/ignored");
    EXPECT_EQ(SettingsStore::defaultFolder(), QDir::homePath() + "/.config/brisel");
    // The program's own variable wins over XDG_CONFIG_HOME and is taken as the complete folder,
    // with no "brisel" added.
    qputenv("BRISEL_CONFIG_DIR", "/tmp/own");
    EXPECT_EQ(SettingsStore::defaultFolder(), QStringLiteral("/tmp/own"));
    auto restore = [](const char* name, const QByteArray& saved) {
        // Null means that the variable was not set, which differs from set but empty; only the
        // first case may unset it.
        if (saved.isNull())
            qunsetenv(name);
        else
            qputenv(name, saved);
    };
    restore("BRISEL_CONFIG_DIR", savedOwn);
    restore("XDG_CONFIG_HOME", savedXdg);
}

TEST(SettingsStore, AnUnreadableFileIsKeptAsideBeforeItIsReplaced) {
    QTemporaryDir dir;
    const QByteArray broken = "{ \"automatic\": false, this is not json";
    QFile f(dir.path() + "/settings.json");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(broken);
    f.close();
    SettingsStore store(dir.path());
    // Although the broken text contains a readable-looking "automatic", nothing is salvaged from a
    // file that does not parse as a whole.
    EXPECT_FALSE(store.contains("automatic"));
    ASSERT_TRUE(store.setBool("automatic", true));
    const QStringList aside = QDir(dir.path()).entryList({"settings.json.unreadable-*"}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    // The copy holds the exact bytes, so the user can still repair the text by hand.
    EXPECT_EQ(readAll(dir.path() + "/" + aside[0]), broken);
    // Only the file that did not read is kept; later writes replace their own file.
    ASSERT_TRUE(store.setBool("automatic", false));
    EXPECT_EQ(QDir(dir.path()).entryList({"settings.json.unreadable-*"}, QDir::Files).size(), 1);
}

// A file past any real settings, in size or in number, is not read: the defaults apply at
// once, and the file is kept aside before the first write replaces it.
TEST(SettingsStore, AFileBeyondAnySettingsIsKeptAsideUnread) {
    // "automatic" plus kMaxSettings numbered keys is one setting more than a read accepts.
    QByteArray many = "{\"automatic\":false";
    for (size_t i = 0; i < SettingsStore::kMaxSettings; ++i)
        many += ",\"k" + QByteArray::number(qulonglong(i)) + "\":1";
    many += "}";
    struct Case {
        const char* name;
        QByteArray file;
    } cases[] = {
        {"larger", "{\"automatic\":false,\"notes\":\"" +
                       QByteArray(int(SettingsStore::kMaxSettingsBytes), 'n') + "\"}"},
        {"more settings", many},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString file = dir.path() + "/settings.json";
        {
            // The inner block closes the file, which flushes it, before the store below opens it.
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.file);
        }
        SettingsStore store(dir.path());
        // "automatic" is the first member in both files, yet it is not found: a file past a bound
        // is refused whole, not read up to the bound.
        EXPECT_FALSE(store.contains("automatic"));
        ASSERT_TRUE(store.setBool("automatic", true));
        const QStringList aside = QDir(dir.path()).entryList({"settings.json.unreadable-*"}, QDir::Files);
        ASSERT_EQ(aside.size(), 1);
        EXPECT_EQ(readAll(dir.path() + "/" + aside[0]), c.file);
        EXPECT_EQ(SettingsStore(dir.path()).boolean("automatic"), true);
    }
}

// What a read refuses is never written: a file near a bound stays readable, by this store
// and by every other process that reads it, and nothing is kept aside for it.
TEST(SettingsStore, AWriteRefusesWhatAReadWouldRefuse) {
    // "automatic" and the keys k1 onwards make kMaxSettings - 10 settings, so exactly ten of the
    // twenty new flags fit.
    QByteArray many = "{\"automatic\":false";
    for (size_t i = 1; i < SettingsStore::kMaxSettings - 10; ++i)
        many += ",\"k" + QByteArray::number(qulonglong(i)) + "\":1";
    many += "}";
    // The text around the n's takes 30 bytes, so the file is 34 bytes short of the bound. A new
    // entry such as ,"new0":"xxxxxxxx" needs at least 18, which leaves room for one and not for
    // two.
    const QByteArray large = "{\"automatic\":false,\"notes\":\"" +
                             QByteArray(int(SettingsStore::kMaxSettingsBytes) - 64, 'n') + "\"}";
    // One level to start with and 63 wrapped around it make 64, the deepest that is accepted.
    SettingsDict deep{{"leaf", true}};
    for (int i = 1; i < 64; ++i)
        deep = SettingsDict{{"d", deep}};
    struct Case {
        const char* name;
        QByteArray file;
        // The index gives each write a key of its own, so the file grows with each accepted write
        // instead of replacing one entry.
        std::function<Outcome(SettingsStore&, int)> write;
        int written; // of 20 writes
        const char* why;
    } cases[] = {
        {"past the number of settings", many,
         [](SettingsStore& s, int i) { return s.setBool(QStringLiteral("new%1").arg(i), true); }, 10,
         "the file would hold more than 10000 settings"},
        {"past the size", large,
         [](SettingsStore& s, int i) { return s.setText(QStringLiteral("new%1").arg(i), QString(8, 'x')); },
         1, "the file would be larger than 4 MiB"},
        {"nested past the reader's depth", "{}",
         [&](SettingsStore& s, int i) {
             // The first five are 64 levels deep and pass; from the sixth on, one more wrapper
             // makes 65 and the write is refused.
             return s.setDictionary(QStringLiteral("d%1").arg(i), i < 5 ? deep : SettingsDict{{"d", deep}});
         },
         5, "nests deeper than 64 levels"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        {
            QFile f(dir.path() + "/settings.json");
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.file);
        }
        SettingsStore store(dir.path());
        // Checks that the planted file is within the bounds to begin with, so later refusals come
        // from the writes and not from the starting file.
        ASSERT_EQ(store.boolean("automatic"), c.file == "{}" ? std::nullopt : std::optional(false));
        int written = 0;
        for (int i = 0; i < 20; ++i) {
            const Outcome w = c.write(store, i);
            if (w) {
                ++written;
                continue;
            }
            // A refused write has to name the bound it hit, not just fail.
            EXPECT_TRUE(w.error().contains(c.why)) << w.error().toStdString();
        }
        EXPECT_EQ(written, c.written);
        // Read again from the file, as the hook and --ask do.
        SettingsStore again(dir.path());
        EXPECT_EQ(again.boolean("automatic"), c.file == "{}" ? std::nullopt : std::optional(false));
        // Equal counts show that the refused values stayed neither in the store's memory nor in
        // the file.
        EXPECT_EQ(again.keys().size(), store.keys().size());
        EXPECT_TRUE(QDir(dir.path()).entryList({"settings.json.unreadable-*"}, QDir::Files).isEmpty());
    }
}

// An unreadable file is kept aside once a start; one that turns unreadable again is left as
// it is, and a copy already made by another process is not made twice.
TEST(SettingsStore, AnUnreadableFileIsKeptAsideAtMostOnceAStart) {
    QTemporaryDir dir;
    const QString file = dir.path() + "/settings.json";
    // The file closes when the lambda returns, so the bytes are on disk before the next store
    // call.
    const auto put = [&](const QByteArray& bytes) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    };
    const auto copies = [&] {
        return QDir(dir.path()).entryList({"settings.json.unreadable-*"}, QDir::Files).size();
    };
    // One store object counts as one start. It lives through both broken files below, and that is
    // why the second one is refused.
    SettingsStore store(dir.path());
    put("{ first, not json");
    ASSERT_TRUE(store.setBool("automatic", true));
    EXPECT_EQ(copies(), 1);
    put("{ second, not json");
    const Outcome refused = store.setBool("automatic", false);
    // This store has already put one file aside, so it leaves the second in place and fails
    // instead of replacing text that nobody has a copy of.
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().contains("settings.json does not read, so it is left as it is"))
        << refused.error().toStdString();
    EXPECT_EQ(readAll(file), "{ second, not json");
    EXPECT_EQ(copies(), 1);
    // A new start keeps it, and a later one finds that copy.
    ASSERT_TRUE(SettingsStore(dir.path()).setBool("automatic", false));
    // One copy of the first text and one of the second, which a new store was allowed to put
    // aside.
    EXPECT_EQ(copies(), 2);
    put("{ second, not json");
    ASSERT_TRUE(SettingsStore(dir.path()).setBool("automatic", false));
    // The bytes match a copy that is already there, so the file is replaced without a third one,
    // even though this is again a new start.
    EXPECT_EQ(copies(), 2);
}

// A file of `bytes` (sparse: only its size counts) last changed `age` seconds ago.
void plant(const QString& path, qint64 bytes, int age) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Sets the length without writing data, so copies of several MiB cost next to nothing. It has
    // to come before the time is set, because changing the size also changes the modification
    // time.
    ASSERT_TRUE(f.resize(bytes));
    ASSERT_TRUE(
        f.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-age), QFileDevice::FileModificationTime));
}

// Copies beside the settings keep, of each kind, the newest few within a total size; at the
// tray's start the temporary files of stopped writes go, and nothing else.
TEST(SettingsStore, BesideTheSettingsOnlyTheNewestCopiesStay) {
    QTemporaryDir dir;
    const QString d = dir.path() + "/";
    ASSERT_TRUE(SettingsStore(dir.path()).setBool("automatic", true));
    const qint64 mib = 1 << 20;
    // One sort of copy: how many are planted, how large each is and how many may stay. The count
    // limits the small ones. For the unreadable ones the total size does: two of 7 MiB make 14, a
    // third would make 21, past 16.
    struct Kind {
        const char* prefix;
        int made;
        qint64 bytes;
        int kept;
    } kinds[] = {
        {"settings.json.editor-", 8, 3000, 5},
        {"settings.json.unreadable-", 4, 7 * mib, 2}, // 16 MiB hold two
        {"backup-pinnedClips-", 7, 100, 5},
        {"backup-usage-", 2, 100, 2},
    };
    for (const Kind& k : kinds)
        for (int i = 0; i < k.made; ++i) {
            // Name and age agree: a higher i gives a later stamp and a modification time 60 s more
            // recent.
            const QString stamp = QStringLiteral("20260101T0000%1Z").arg(10 + i);
            plant(d + k.prefix + (QString(k.prefix).startsWith("backup") ? stamp + ".json" : stamp), k.bytes,
                  1000 - 60 * i);
        }
    ASSERT_TRUE(QDir().mkpath(d + "settings.data"));
    // Temporary files are judged by both name and age. The 2 s old one carries the store's own
    // name pattern but may still be in use, and the last one lacks that pattern.
    const struct {
        const char* name;
        int age;
        bool stays;
    } temporaries[] = {
        {".settings.json.brisel-k3x9", 120, false},
        {"settings.data/.ab12.bin.brisel-0q", 120, false},
        {".settings.json.brisel-live", 2, true}, // a write under way elsewhere
        {".notes.txt.tmp", 120, true},           // not ours
    };
    for (const auto& t : temporaries)
        plant(d + t.name, 10, t.age);
    SettingsStore(dir.path()).tidy();
    for (const Kind& k : kinds) {
        const QFileInfoList left =
            QDir(dir.path()).entryInfoList({QString(k.prefix) + "2026*"}, QDir::Files, QDir::Time);
        // The check below allows the oldest kept copy 30 s of slack, less than the 60 s between
        // two copies. With 8 planted and 5 kept, it is 820 s old and the limit is 850, so a copy
        // of 880 s that should have gone would fail.
        ASSERT_EQ(left.size(), k.kept) << k.prefix;
        // The newest of them.
        for (const QFileInfo& f : left)
            EXPECT_LE(f.lastModified().secsTo(QDateTime::currentDateTime()),
                      1000 - 60 * (k.made - k.kept) + 30)
                << f.fileName().toStdString();
    }
    for (const auto& t : temporaries)
        EXPECT_EQ(QFileInfo::exists(d + t.name), t.stays) << t.name;
    EXPECT_EQ(SettingsStore(dir.path()).boolean("automatic"), true);

    // A new copy makes room for itself at once.
    for (int i = 0; i < 5; ++i)
        plant(d + QStringLiteral("settings.json.unreadable-2025010%1").arg(i), 10, 500 - i);
    {
        // The two 7 MiB copies left from above and the five small ones just planted are there
        // already, so the copy of this broken text is the eighth.
        QFile f(d + "settings.json");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{ not json");
    }
    // No tidy() here: putting the file aside has to trim the older copies by itself.
    ASSERT_TRUE(SettingsStore(dir.path()).setBool("automatic", false));
    const QStringList unreadable =
        QDir(dir.path()).entryList({"settings.json.unreadable-*"}, QDir::Files, QDir::Time);
    ASSERT_EQ(unreadable.size(), SettingsStore::kKeptCopies);
    // The list is sorted newest first, so the copy just made has to lead it and not be among those
    // removed.
    EXPECT_EQ(readAll(d + unreadable[0]), "{ not json");
}

// An editor that saves in place truncates the file, writes part of it and, while the store
// replaces the file, the rest: that save lands in the old file, and is kept beside.
TEST(SettingsStore, AnEditorsSaveIntoTheReplacedFileIsKept) {
    QTemporaryDir dir;
    const QString file = dir.path() + "/settings.json";
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{\"automatic\":true}\n");
    }
    SettingsStore store(dir.path());
    // The store has read the complete file before the editor truncates it, so it knows settings
    // that the half-written file no longer shows.
    ASSERT_EQ(store.boolean("automatic"), true);
    QObject context;
    QStringList kept;
    store.watchEditorSaves(&context, [&](const QString& path) { kept << path; });

    const QByteArray save = "{\"automatic\":false,\"sounds\":true}\n";
    std::atomic<int> step{0}; // 1: half written; 2: the store has written
    std::thread editor([&] {
        // The descriptor stays tied to this file, not to its name. Once the store has put another
        // file in its place, the second half of the save still goes into the old one.
        const int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_TRUNC);
        const size_t half = size_t(save.size()) / 2;
        [[maybe_unused]] ssize_t n = ::write(fd, save.constData(), half);
        step = 1;
        while (step != 2)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        n = ::write(fd, save.constData() + half, size_t(save.size()) - half);
        ::close(fd);
    });
    // Without this wait the store could write before the truncation, and the save would not be
    // split around it.
    while (step != 1)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const Outcome written = store.setBool("clipboard", true);
    step = 2;
    editor.join();
    // Checked only after the join: an assertion that fails returns from the test, and destroying a
    // thread that is still joinable ends the whole process.
    ASSERT_TRUE(written);

    QElapsedTimer clock;
    clock.start();
    // The report comes through the event loop, so events have to be processed while waiting. The
    // time limit turns a missing report into a failed check instead of a hang.
    while (kept.isEmpty() && clock.elapsed() < 2 * SettingsStore::kSettleLimitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QStringList holding;
    // Hidden files are searched too, so a save left behind under a temporary name shows up with
    // the wrong name instead of going unnoticed.
    for (const QFileInfo& f : QDir(dir.path()).entryInfoList(QDir::Files | QDir::Hidden))
        if (readAll(f.filePath()) == save) holding << f.fileName();
    ASSERT_EQ(holding.size(), 1) << "the editor's save is lost";
    EXPECT_TRUE(holding[0].startsWith("settings.json.editor-")) << qPrintable(holding[0]);
    ASSERT_EQ(kept, QStringList{dir.path() + "/" + holding[0]});
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(kept[0]).constData(), &st), 0);
    // The kept copy holds the same settings, so it is readable by its owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The store's own write stands, and its next writes keep nothing more.
    EXPECT_EQ(SettingsStore(dir.path()).boolean("clipboard"), true);
    ASSERT_TRUE(store.setBool("clipboard", false));
    // Gives a second report the chance to arrive; without processing events the count below would
    // prove nothing.
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(kept.size(), 1);
}

// A reader that gives a text its bound never decodes a longer one.
TEST(SettingsStore, ATextPastTheReadersBoundIsNone) {
    QTemporaryDir dir;
    {
        QFile f(dir.path() + "/settings.json");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{\"host\":\"" + QByteArray(100, 'h') + "\",\"short\":\"abc\"}");
    }
    SettingsStore store(dir.path());
    struct Case {
        const char* key;
        // The longest text accepted, with the bound itself included: 100 characters pass at 100
        // and give nothing at 99. A text that is too long is not shortened.
        qsizetype most;
        std::optional<QString> text;
    } cases[] = {
        {"host", 99, std::nullopt}, {"host", 100, QString(100, 'h')}, {"short", 3, QStringLiteral("abc")},
        {"short", 2, std::nullopt}, {"missing", 10, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(store.text(c.key, c.most), c.text) << c.key << " within " << c.most;
}

TEST(SettingsStore, DictionariesNestedTooDeepAreDroppedNotFollowed) {
    QTemporaryDir dir;
    // Built from the inside out, 20000 dictionaries around one true. A reader that called itself
    // for each level could run out of stack.
    std::string deep = "true";
    for (int i = 0; i < 20000; ++i)
        deep = "{\"$dict\":{\"k\":" + deep + "}}";
    QFile f(dir.path() + "/settings.json");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray::fromStdString("{\"deep\":" + deep + ",\"ok\":true}"));
    f.close();
    SettingsStore store(dir.path());
    EXPECT_FALSE(store.contains("deep"));
    // Only the member that is too deep is dropped; the one next to it still reads.
    EXPECT_EQ(store.boolean("ok"), true);
}

TEST(SettingsStore, ConcurrentWritersKeepEveryKey) {
    // The application, the hook, the ask mode and the settings window all write this file:
    // each writer's read, merge and write must not interleave with another's.
    QTemporaryDir dir;
    // Four threads with 40 keys each, all named differently, so 160 keys have to be in the file at
    // the end.
    constexpr int kWriters = 4, kKeys = 40;
    std::vector<std::thread> writers;
    std::atomic<int> failures{0};
    for (int w = 0; w < kWriters; ++w)
        writers.emplace_back([&, w] {
            // Each thread has its own store, so they share no object that could put their writes
            // in order; only what the store does around the file can.
            SettingsStore store(dir.path());
            for (int k = 0; k < kKeys; ++k)
                if (!store.setInteger(QStringLiteral("w%1-k%2").arg(w).arg(k), k)) ++failures;
        });
    for (auto& t : writers)
        t.join();
    EXPECT_EQ(failures.load(), 0);
    SettingsStore fresh(dir.path());
    // A lost update would show here even though each setter reported success: a writer merging
    // into an old version would erase another's key.
    EXPECT_EQ(fresh.keys().size(), kWriters * kKeys);
}

namespace {

// What settings.json is, for the cases where it is not a plain readable file.
struct Oddity {
    const char* name;
    std::function<void(const QString& dir, const QString& file)> make;
    // Checked after the setter: the thing it pointed at is as it was.
    std::function<void(const QString& dir)> unchanged;
};

// Follows links, so it looks at the device itself. It would be false if a write had put a plain
// file in its place.
bool isCharDevice(const char* path) {
    struct stat st {};
    return ::stat(path, &st) == 0 && S_ISCHR(st.st_mode);
}

const std::vector<Oddity>& oddities() {
    // The list is built once, at the first call. A round plants its file in a temporary folder of
    // its own, so the entries do not affect each other.
    static const std::vector<Oddity> all = {
        {"link to /dev/null", [](const QString&, const QString& f) { QFile::link("/dev/null", f); },
         [](const QString&) { EXPECT_TRUE(isCharDevice("/dev/null")); }},
        {"link to /dev/zero", [](const QString&, const QString& f) { QFile::link("/dev/zero", f); },
         [](const QString&) { EXPECT_TRUE(isCharDevice("/dev/zero")); }},
        {"link to a FIFO",
         [](const QString& d, const QString& f) {
             // The FIFO is placed next to the settings file and linked to. Opening it for reading
             // in the ordinary way would wait for a writer that never comes.
             ASSERT_EQ(::mkfifo(QFile::encodeName(d + "/fifo").constData(), 0600), 0);
             QFile::link(d + "/fifo", f);
         },
         [](const QString& d) {
             struct stat st {};
             ASSERT_EQ(::stat(QFile::encodeName(d + "/fifo").constData(), &st), 0);
             EXPECT_TRUE(S_ISFIFO(st.st_mode));
         }},
        {"a FIFO", [](const QString&, const QString& f) { ::mkfifo(QFile::encodeName(f).constData(), 0600); },
         [](const QString&) {}},
        {"link to a folder",
         [](const QString& d, const QString& f) {
             QDir(d).mkdir("folder");
             QFile::link(d + "/folder", f);
         },
         [](const QString& d) { EXPECT_TRUE(QDir(d + "/folder").isEmpty()); }},
        {"dangling link into folders that do not exist",
         [](const QString& d, const QString& f) { QFile::link(d + "/a/b/c/settings.json", f); },
         [](const QString& d) { EXPECT_FALSE(QFileInfo::exists(d + "/a")); }},
        {"link to itself", [](const QString&, const QString& f) { QFile::link(f, f); },
         [](const QString&) {}},
    };
    return all;
}

} // namespace

TEST(SettingsStore, ASettingsFileThatIsNoPlainFileIsNeitherBlockedOnNorReplaced) {
    for (const auto& c : oddities()) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString file = dir.path() + "/settings.json";
        c.make(dir.path(), file);
        SettingsStore store(dir.path());
        // Reaching the next line is part of the check: a FIFO could block the read, and /dev/zero
        // has no end.
        EXPECT_FALSE(store.contains("sounds")); // returns at once, reads nothing
        const Outcome written = store.setBool("sounds", true);
        EXPECT_FALSE(written);
        // The setter has to give a reason that can be shown, not just fail.
        EXPECT_FALSE(failureOf(written).value_or(QString()).isEmpty());
        c.unchanged(dir.path());
        // QDir::System adds FIFOs, devices and broken links to the listing, so an odd file that
        // had been renamed aside would be found too.
        EXPECT_TRUE(
            QDir(dir.path()).entryList({"settings.json.unreadable-*"}, QDir::Files | QDir::System).isEmpty());
    }
}

TEST(SettingsStore, AFileThatExistsButDoesNotOpenIsNeverWrittenOver) {
    QTemporaryDir dir;
    const QString file = dir.path() + "/settings.json";
    const QByteArray stored = R"({"automatic": false, "sounds": false})";
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(stored);
    }
    const uid_t other = 65534;
    // Anyone may create and rename files in this folder, so replacing the file would succeed.
    // Refusing has to be the store's own decision, not a side effect of the folder's permissions.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0777), 0);
    // Write permission without read permission: the file can be changed, but the store cannot
    // learn what it would lose.
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0200), 0);
    // As root, read permission is not checked: act as another user for file access only.
    const bool asRoot = ::geteuid() == 0;
    if (asRoot) {
        // The file has to belong to the user acted as, because the owner's bits are the ones that
        // allow writing and deny reading.
        ASSERT_EQ(::chown(QFile::encodeName(file).constData(), other, other), 0);
        ::setfsuid(other);
        ::setfsgid(other);
    }
    // Results are carried out of the block and checked after root access is restored. An assertion
    // inside could return early and leave the process acting as the other user.
    bool wrote = true;
    QString why;
    {
        SettingsStore store(dir.path());
        const Outcome written = store.setBool("sounds", true);
        wrote = bool(written);
        if (!written) why = written.error();
    }
    if (asRoot) {
        ::setfsuid(0);
        ::setfsgid(0);
    }
    EXPECT_FALSE(wrote);
    EXPECT_TRUE(why.contains("cannot be opened")) << why.toStdString();
    EXPECT_EQ(readAll(file), stored);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
    // The mode is unchanged as well: the store did not grant itself read access to get past the
    // refusal.
    EXPECT_EQ(st.st_mode & 07777, 0200u);
    EXPECT_TRUE(QDir(dir.path()).entryList({"settings.json.unreadable-*"}, QDir::Files).isEmpty());
}

TEST(SettingsStore, ProgramsReadingTheSettingsDoNotBlockOnAFifoOrReadADevice) {
    // The ask mode reads its provider from the settings before anything else.
    for (const char* target : {"fifo", "/dev/zero"}) {
        SCOPED_TRACE(target);
        QTemporaryDir dir;
        QString to = QString::fromUtf8(target);
        // The FIFO has to be made in this round's folder first, while /dev/zero is linked to
        // directly.
        if (to == "fifo") {
            to = dir.path() + "/fifo";
            ASSERT_EQ(::mkfifo(QFile::encodeName(to).constData(), 0600), 0);
        }
        QFile::link(to, dir.path() + "/settings.json");
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The started program finds the linked settings file through this variable, not through
        // the user's own folder.
        env.insert("BRISEL_CONFIG_DIR", dir.path());
        env.insert("HOME", dir.path());
        env.insert("PATH", "/usr/bin:/bin"); // no claude or ant: the ask fails at once
        env.remove("DISPLAY");
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(BRISEL_EXE), {"--ask", "aiFix"});
        p.write("Their is");
        // Closing the channel gives the program the end of its input, so it does not keep waiting
        // for more text.
        p.closeWriteChannel();
        const bool ended = p.waitForFinished(30000);
        // A program that hangs is killed before the assertion returns, so it does not outlive the
        // test.
        if (!ended) p.kill();
        ASSERT_TRUE(ended);
        EXPECT_TRUE(p.readAllStandardOutput().startsWith("FAILED:"));
    }
}

namespace {

// Looks at a link itself, not at its target, and includes the set-id and sticky bits besides the
// usual nine.
mode_t modeOf(const QString& path) {
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 07777;
}

// The file is closed on return, so the bytes are on disk for whoever reads next. A failed open
// marks the test as failed but only leaves this helper.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

} // namespace

TEST(SettingsStore, AnEditorSavingInPlaceWhileBriselWritesNeverCostsTheSettings) {
    // The user's file, one member a line, as an editor holds it.
    QByteArray users = "{\n";
    for (int i = 0; i < 40; ++i)
        users += "  \"user" + QByteArray::number(i) + "\": \"value " + QByteArray::number(i) + "\",\n";
    users += "  \"last\": true\n}\n";
    struct Case {
        const char* name;
        const char* save; // sh: writes "$1" over settings.json in place, as `>` does
    } cases[] = {
        {"truncate, then two writes",
         R"({ head -c 300 "$1"; sleep 0.05; tail -c +301 "$1"; } > settings.json)"},
        {"truncate, a pause, then the whole", R"({ sleep 0.1; cat "$1"; } > settings.json)"},
        {"a line at a time",
         R"(while IFS= read -r l; do printf '%s\n' "$l"; sleep 0.003; done < "$1" > settings.json)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString source = dir.path() + "/edited.json";
        writeFile(source, users);
        writeFile(dir.path() + "/settings.json", users);
        QProcess editor;
        editor.setWorkingDirectory(dir.path());
        // The shell saves eight times in a row. The argument after the script becomes $0 and the
        // source path $1, which the save commands read from.
        editor.start("sh",
                     {"-c", QStringLiteral("for n in 1 2 3 4 5 6 7 8; do %1; sleep 0.02; done").arg(c.save),
                      "sh", source});
        ASSERT_TRUE(editor.waitForStarted());
        // The editor is already running, so even the store's first read may meet an empty or
        // half-written file.
        SettingsStore store(dir.path());
        for (int n = 0; editor.state() != QProcess::NotRunning; ++n) {
            // The number changes each time, so no round repeats the value already stored.
            const Outcome written = store.setInteger("ours", n);
            EXPECT_TRUE(written) << qPrintable(failureOf(written).value_or(QString()));
            // Asked after each write, when the file may just have been cut short. The user's
            // members must not be taken as deleted because a save is still under way.
            EXPECT_EQ(store.text("user7"), QStringLiteral("value 7"));
            // Spaces the writes out by up to 15 ms. It also lets QProcess notice that the shell
            // has ended, without which the loop's condition would not change.
            editor.waitForFinished(15);
        }
        const SettingsStore after(dir.path());
        for (const char* key : {"user0", "user39", "last"})
            EXPECT_TRUE(after.contains(key)) << key;
        // A half-finished save is a passing state and must not be put aside as a broken file.
        EXPECT_TRUE(QDir(dir.path()).entryList({"settings.json.unreadable-*"}, QDir::Files).isEmpty());
    }
}

// Members that the store has no type for, such as those of a newer program, must survive its
// writes. It carries their text along unchanged instead of converting it.
TEST(SettingsStore, MembersItCannotReadAreWrittenBackAsTheyWere) {
    struct Case {
        const char* name;
        const char* value;
    } cases[] = {
        {"an array of numbers", "[1, 2, 3]"},
        {"a plain object", R"({"a": {"b": [true, null]}})"},
        {"null", "null"},
        {"an integer past 64 bits", "123456789012345678901234"},
        {"a number past a double's range", "1e400"},
        {"one inside a list", "[1, -1E+400]"},
        {"a tagged value of another type", R"({"$data": 5})"},
        {"a side reference out of the folder", R"({"$file": "../elsewhere"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        writeFile(dir.path() + "/settings.json",
                  QByteArray("{\"newer\": ") + c.value + ", \"automatic\": false}");
        SettingsStore store(dir.path());
        EXPECT_FALSE(store.contains("newer"));
        ASSERT_TRUE(store.setBool("automatic", true));
        // The second write has to keep the member too, after the first has already written it back
        // once.
        ASSERT_TRUE(store.setText("other", "x"));
        const QByteArray written = readAll(dir.path() + "/settings.json");
        // Compared as text, since parsing would hide a changed number: 1e400 has no double, and
        // the long integer would lose digits. The space after the colon goes, but the value keeps
        // its own spacing.
        EXPECT_TRUE(written.contains(QByteArray("\"newer\":") + c.value)) << written.toStdString();
        EXPECT_EQ(SettingsStore(dir.path()).boolean("automatic"), true);
        // Set by the application itself, it is its own again.
        ASSERT_TRUE(store.setText("newer", "mine"));
        // Once the application sets the key, its value replaces the text carried along until then.
        EXPECT_EQ(SettingsStore(dir.path()).text("newer"), QStringLiteral("mine"));
    }
}

TEST(SettingsStore, TheFolderAndItsFilesAreTheUsersAlone) {
    // With this mask, new files would normally get 0644 and folders 0755, so tighter modes have to
    // come from the store. The mask belongs to the whole process and is put back at the end.
    const mode_t umaskWas = ::umask(022);
    struct Case {
        const char* name;
        bool existing; // made world-readable before the store starts
    } cases[] = {{"a first start", false}, {"files an older version made readable", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir home;
        const QString folder = home.path() + "/brisel";
        if (c.existing) {
            QDir().mkpath(folder + "/settings.data");
            ::chmod(QFile::encodeName(folder).constData(), 0755);
            writeFile(folder + "/settings.json", "{\"automatic\": true}");
            writeFile(folder + "/settings.data/old.bin", "x");
            // Copies put aside hold settings too, so they have to be tightened along with the file
            // itself.
            writeFile(folder + "/settings.json.unreadable-1", "{");
            for (const QString& f : {folder + "/settings.json", folder + "/settings.data/old.bin",
                                     folder + "/settings.json.unreadable-1"})
                ::chmod(QFile::encodeName(f).constData(), 0644);
        }
        SettingsStore store(folder);
        if (c.existing) {
            EXPECT_EQ(store.boolean("automatic"), true); // reading alone tightens them
        } else {
            // One byte over the threshold forces a side file, so that settings.data exists and its
            // mode can be checked.
            ASSERT_TRUE(store.setData("big", QByteArray(SettingsStore::kSideFileThreshold + 1, 'x')));
            ASSERT_TRUE(store.setText("clip", "pinned text"));
        }
        EXPECT_EQ(modeOf(folder), 0700u);
        EXPECT_EQ(modeOf(folder + "/settings.data"), 0700u);
        // Hidden files are included, so anything else the store leaves in the folder has to be
        // private too.
        for (const QFileInfo& f : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden))
            EXPECT_EQ(modeOf(f.filePath()), 0600u) << f.fileName().toStdString();
        for (const QFileInfo& f : QDir(folder + "/settings.data").entryInfoList(QDir::Files | QDir::Hidden))
            EXPECT_EQ(modeOf(f.filePath()), 0600u) << f.fileName().toStdString();
    }
    ::umask(umaskWas);
}

TEST(SettingsStore, OneSettingIsBoundedAndARewriteAlwaysReadsBack) {
    QTemporaryDir dir;
    const QString file = dir.path() + "/settings.json";
    // Written compactly by someone else: the store's rewrite must not outgrow it.
    QByteArray list = "[";
    // Separated by bare commas. If the rewrite put a single space or line break between the 20000
    // entries, it would add about 20 kB.
    for (int i = 0; i < 20000; ++i)
        list += (i ? ",\"" : "\"") + QByteArray::number(i) + "\"";
    list += "]";
    const QByteArray huge = "\"" + QByteArray(SettingsStore::kMaxInlineBytes + 1, 'h') + "\"";
    writeFile(file, "{\"excludedApps\":" + list + ",\"hugeText\":" + huge + "}");
    const qint64 before = QFileInfo(file).size();
    SettingsStore store(dir.path());
    EXPECT_EQ(store.textList("excludedApps")->size(), 20000);
    EXPECT_FALSE(store.contains("hugeText")); // past the bound: kept, not read

    // The bounds count the JSON text. A text of kMaxInlineBytes - 2 characters fits exactly with
    // its two quotes. In the list each "ab" takes 4 bytes plus a comma, about five quarters of the
    // bound. Data has a separate bound, kMaxValueBytes.
    struct Case {
        const char* name;
        SettingsValue value;
        bool kept;
    } cases[] = {
        {"a text at the bound", SettingsValue(QString(int(SettingsStore::kMaxInlineBytes) - 2, 'a')), true},
        {"a text past the bound", SettingsValue(QString(int(SettingsStore::kMaxInlineBytes), 'a')), false},
        {"data at the bound", SettingsValue(QByteArray(SettingsStore::kMaxValueBytes, 'd')), true},
        {"data past the bound", SettingsValue(QByteArray(SettingsStore::kMaxValueBytes + 1, 'd')), false},
        {"a list past the bound", SettingsValue(QStringList(SettingsStore::kMaxInlineBytes / 4, "ab")),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one key, so a refused value comes after an accepted one and still has to
        // be reported as failed.
        const Outcome written = store.set("value", c.value);
        EXPECT_EQ(bool(written), c.kept) << qPrintable(failureOf(written).value_or(QString()));
        if (!c.kept) {
            EXPECT_FALSE(failureOf(written).value_or(QString()).isEmpty());
        }
    }
    // The last accepted value has to go before the size is compared, or its entry would count as
    // growth.
    ASSERT_TRUE(store.remove("value"));
    ASSERT_TRUE(store.setBool("automatic", true));
    // The new flag takes 18 bytes with its comma and line break; the rest of the 64 is room for
    // line breaks between the other members.
    EXPECT_LE(QFileInfo(file).size(), before + 64);
    const SettingsStore again(dir.path());
    EXPECT_EQ(again.textList("excludedApps")->size(), 20000);
    // The text past the bound was not readable through the store, yet it is still in the file,
    // byte for byte, after several rewrites.
    EXPECT_TRUE(readAll(file).contains(",\n\"hugeText\":" + huge));
}
