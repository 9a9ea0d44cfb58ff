#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

#include "services/SettingsStore.h"

namespace {

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct StatId {
    ino_t inode = 0;
    timespec mtime{};
};

StatId statOf(const QString& path) {
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return {st.st_ino, st.st_mtim};
}

} // namespace

TEST(SettingsStore, ValuesKeepTheirTypeAcrossAFreshLoad) {
    QTemporaryDir dir;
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
        SettingsStore store(dir.path());
        for (const auto& c : cases)
            ASSERT_TRUE(store.set(c.name, c.value)) << c.name;
    }
    SettingsStore fresh(dir.path());
    for (const auto& c : cases) {
        const auto v = fresh.value(c.name);
        ASSERT_TRUE(v.has_value()) << c.name;
        EXPECT_EQ(v->value.index(), c.value.value.index()) << c.name;
        EXPECT_TRUE(*v == c.value) << c.name;
    }
}

TEST(SettingsStore, TypedGettersTellMissingFromPresentAndMismatched) {
    QTemporaryDir dir;
    SettingsStore store(dir.path());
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
    for (const auto& c : cases) {
        QFile f(dir.path() + "/settings.json");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.file);
        f.close();
        SettingsStore store(dir.path());
        EXPECT_FALSE(store.contains("list")) << c.name;
        EXPECT_FALSE(store.contains("ref")) << c.name;
        EXPECT_TRUE(store.setText("after", "written")) << c.name;
        EXPECT_EQ(SettingsStore(dir.path()).text("after"), QStringLiteral("written")) << c.name;
    }
}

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
    EXPECT_EQ(SettingsStore(dir.path() + "/config").integer("kept"), 1);
}

TEST(SettingsStore, LargeDataLivesInASideFileThatSmallSettersLeaveAlone) {
    QTemporaryDir dir;
    SettingsStore store(dir.path());
    const QByteArray big(4 * 1024 * 1024, 'p');
    ASSERT_TRUE(store.setData("pinnedClips", big));
    EXPECT_LT(QFileInfo(store.filePath()).size(), 1024) << "the main file only references the data";
    const QStringList side = QDir(dir.path() + "/settings.data").entryList(QDir::Files);
    ASSERT_EQ(side.size(), 1);
    const QString sidePath = dir.path() + "/settings.data/" + side.first();
    const StatId before = statOf(sidePath);

    ASSERT_TRUE(store.setBool("sounds", true));
    const StatId after = statOf(sidePath);
    EXPECT_EQ(after.inode, before.inode);
    EXPECT_EQ(after.mtime.tv_nsec, before.mtime.tv_nsec);
    EXPECT_EQ(SettingsStore(dir.path()).data("pinnedClips"), big);

    // Replacing and removing the data leaves no stale side file behind.
    const QByteArray other(SettingsStore::kSideFileThreshold + 1, 'q');
    ASSERT_TRUE(store.setData("pinnedClips", other));
    EXPECT_FALSE(QFileInfo::exists(sidePath));
    EXPECT_EQ(SettingsStore(dir.path()).data("pinnedClips"), other);
    ASSERT_TRUE(store.remove("pinnedClips"));
    EXPECT_TRUE(QDir(dir.path() + "/settings.data").entryList(QDir::Files).isEmpty());
}

TEST(SettingsStore, AWriteKeepsWhatAnotherProcessStoredMeanwhile) {
    QTemporaryDir dir;
    SettingsStore mine(dir.path());
    ASSERT_TRUE(mine.setText("barTheme", "dark"));
    SettingsStore theirs(dir.path());
    // Same size, and most likely within the same clock tick.
    ASSERT_TRUE(theirs.setText("barTheme", "lite"));
    ASSERT_TRUE(mine.setBool("sounds", true));
    SettingsStore fresh(dir.path());
    EXPECT_EQ(fresh.text("barTheme"), QStringLiteral("lite"));
    EXPECT_EQ(fresh.boolean("sounds"), true);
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
    EXPECT_FALSE(store.contains("sounds"));
    EXPECT_FALSE(store.setDouble("nan", std::nan("")));
}

TEST(SettingsStore, FolderComesFromTheEnvironment) {
    const QByteArray savedOwn = qgetenv("BRISEL_CONFIG_DIR");
    const QByteArray savedXdg = qgetenv("XDG_CONFIG_HOME");
    qunsetenv("BRISEL_CONFIG_DIR");
    qputenv("XDG_CONFIG_HOME", "/x/config");
    EXPECT_EQ(SettingsStore::defaultFolder(), QStringLiteral("/x/config/brisel"));
    qputenv("XDG_CONFIG_HOME", "relative/ignored");
    EXPECT_EQ(SettingsStore::defaultFolder(), QDir::homePath() + "/.config/brisel");
    qputenv("BRISEL_CONFIG_DIR", "/tmp/own");
    EXPECT_EQ(SettingsStore::defaultFolder(), QStringLiteral("/tmp/own"));
    auto restore = [](const char* name, const QByteArray& saved) {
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
    EXPECT_FALSE(store.contains("automatic"));
    ASSERT_TRUE(store.setBool("automatic", true));
    const QStringList aside = QDir(dir.path()).entryList({"settings.json.unreadable-*"}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(readAll(dir.path() + "/" + aside[0]), broken);
    // Only the file that did not read is kept; later writes replace their own file.
    ASSERT_TRUE(store.setBool("automatic", false));
    EXPECT_EQ(QDir(dir.path()).entryList({"settings.json.unreadable-*"}, QDir::Files).size(), 1);
}

TEST(SettingsStore, DictionariesNestedTooDeepAreDroppedNotFollowed) {
    QTemporaryDir dir;
    std::string deep = "true";
    for (int i = 0; i < 20000; ++i) deep = "{\"$dict\":{\"k\":" + deep + "}}";
    QFile f(dir.path() + "/settings.json");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray::fromStdString("{\"deep\":" + deep + ",\"ok\":true}"));
    f.close();
    SettingsStore store(dir.path());
    EXPECT_FALSE(store.contains("deep"));
    EXPECT_EQ(store.boolean("ok"), true);
}
