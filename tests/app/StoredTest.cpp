// JSON values under settings keys, the copies kept of unreadable ones, and how large values
// sit in the real settings store.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "model/Clip.h"
#include "model/Stored.h"
#include "records/CustomAction.h"
#include "records/Snippet.h"
#include "services/SettingsStore.h"

namespace {

// The generic parameter takes whatever type Decoder hands over, so the tests need not name it.
const Stored::Decoder<std::vector<Clip>> clips = [](auto stored) { return Clip::decodeList(stored); };

// Reading has three outcomes: missing, unreadable and ok. A value of the wrong kind and bytes that
// do not parse are both unreadable, not missing, so damaged data can be told from a first start.
TEST(Stored, ReadTellsMissingFromUnreadable) {
    QTemporaryDir dir;
    SettingsStore store(dir.path());
    const QString key = QStringLiteral("pinnedClips");
    EXPECT_TRUE(Stored::read(store, key, clips).isMissing());
    store.setText(key, QStringLiteral("[]")); // text, not data
    EXPECT_TRUE(Stored::read(store, key, clips).isUnreadable());
    store.setData(key, "[{]");
    EXPECT_TRUE(Stored::read(store, key, clips).isUnreadable());
    // One clip in the fallback makes it differ from an empty list, which the last check relies on.
    const std::vector<Clip> fallback = {Clip{QString::fromStdString(Records::newUuid()), {}, {}, true, {}}};
    EXPECT_EQ(Stored::load(store, key, fallback, clips), fallback);

    ASSERT_TRUE(Stored::save(store, key, "[]"));
    EXPECT_EQ(store.data(key), QByteArray("[]"));
    EXPECT_TRUE(Stored::read(store, key, clips).isOk());
    // A stored empty list is a real value: loading gives the empty list and not the fallback, so
    // pins that were all removed do not come back.
    EXPECT_TRUE(Stored::load(store, key, fallback, clips).empty());
}

TEST(Stored, KeepCopyWritesEachDistinctValueOnce) {
    QTemporaryDir dir;
    SettingsStore store(dir.path());
    // The time ends up in the copy's name in UTC: past whole days it leaves 73,600 seconds, which
    // is 20:26:40, hence "202640Z".
    const Instant t = Instants::fromUnixSeconds(1'780'000'000);
    EXPECT_EQ(Stored::keepCopy(store, QStringLiteral("usage"), t), std::nullopt);

    // Cut-off JSON on purpose: the copy is made from the bytes as they are, without parsing them.
    store.setData(QStringLiteral("usage"), "{\"days\":");
    const auto first = Stored::keepCopy(store, QStringLiteral("usage"), t);
    ASSERT_TRUE(first);
    EXPECT_EQ(QFileInfo(*first).fileName(), QStringLiteral("backup-usage-20260528T202640Z.json"));
    // The same bytes an hour later give back the first path. Copies are told apart by content, so
    // starting again and again with one damaged value does not pile up files.
    EXPECT_EQ(Stored::keepCopy(store, QStringLiteral("usage"), t + std::chrono::hours(1)), first);

    // A dictionary has no stored bytes of its own to copy, so it is written out as compact JSON.
    store.setDictionary(QStringLiteral("usage"), SettingsDict{{QStringLiteral("days"), SettingsValue(2)}});
    const auto second = Stored::keepCopy(store, QStringLiteral("usage"), t);
    ASSERT_TRUE(second);
    EXPECT_NE(second, first); // same second, another name
    QFile f(*second);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray(R"({"days":2})"));
    // Only the owner may read a copy, as it can hold whatever the setting held.
    EXPECT_EQ(QFileInfo(*second).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
}

TEST(Stored, KeepCopyReplacesALinkAtItsNameAndNeverWritesThroughIt) {
    QTemporaryDir dir, elsewhere;
    SettingsStore store(dir.path());
    const Instant t = Instants::fromUnixSeconds(1'780'000'000);
    store.setData(QStringLiteral("usage"), "{\"days\":");
    const QString victim = elsewhere.filePath("victim");
    // The name has to be exactly the one keepCopy will pick for this key and time, or the link
    // would not be in its way.
    const QString at = dir.filePath("backup-usage-20260528T202640Z.json");
    // Dangling, so the name looks free and the copy is made right there.
    ASSERT_TRUE(QFile::link(victim, at));
    const auto kept = Stored::keepCopy(store, QStringLiteral("usage"), t);
    ASSERT_TRUE(kept);
    // The link's target never existed, so a write through the link would have created it.
    EXPECT_FALSE(QFileInfo::exists(victim));
    const QFileInfo copy(*kept);
    EXPECT_FALSE(copy.isSymLink());
    EXPECT_EQ(copy.permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
    QFile f(*kept);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("{\"days\":"));
}

// Pinned images make the stored clips large: they go to a side file, and a small setting
// written afterwards leaves that file alone.
TEST(Stored, LargePinnedClipsLiveInASideFile) {
    QTemporaryDir dir;
    SettingsStore store(dir.path());
    std::vector<Clip> pins;
    // Four images of 20,000 bytes make 80,000 before encoding. Each has its own fill byte and
    // time, so clips that were swapped or mixed up would fail the comparison at the end.
    for (int i = 0; i < 4; ++i)
        pins.push_back(Clip{QString::fromStdString(Records::newUuid()), std::nullopt,
                            QByteArray(20'000, char(i)), true, Instants::fromUnixSeconds(i)});
    ASSERT_TRUE(Stored::save(store, QStringLiteral("pinnedClips"), Clip::encodeList(pins)));
    const QString side = dir.path() + QStringLiteral("/settings.data");
    const auto files = QDir(side).entryInfoList(QDir::Files);
    ASSERT_EQ(files.size(), 1);
    const QDateTime written = files[0].lastModified();
    // A main file under 1,000 bytes cannot hold the images, so they are in the side file alone.
    EXPECT_LT(QFileInfo(store.filePath()).size(), 1000);

    store.setBool(QStringLiteral("sounds"), true);
    // A new QFileInfo is needed: files[0] caches what it read before the second write and would
    // report the old time either way.
    EXPECT_EQ(QFileInfo(files[0].filePath()).lastModified(), written);
    // A second store on the same directory has to read the clips from disk, not from what the
    // first one holds in memory.
    EXPECT_EQ(Stored::load(SettingsStore(dir.path()), QStringLiteral("pinnedClips"), {}, clips), pins);
}

// The three stored lists share one codec; each keeps its own words in the log line.
TEST(Stored, ListsSayWhyTheyDoNotRead) {
    using Why = std::function<std::string(const std::string&)>;
    // Wraps each decoder in one type, so that lists with different results fit in one table. It
    // asks for the error even after a success, which must then be empty.
    const auto why = [](auto decode) -> Why {
        return [decode](const std::string& stored) { return decode(stored).error(); };
    };
    // A list of one good entry followed by one that is no record.
    const auto withBadSecond = [](const std::string& one) { return one.substr(0, one.size() - 1) + ",7]"; };
    const Clip pin{QStringLiteral("0F6B3C39-6A4C-4C5E-9B1D-2A6F1E0C7D11"), QStringLiteral("a"), std::nullopt,
                   true, Instants::fromReferenceSeconds(0)};
    const struct {
        Why read;
        std::string one, notJson, notArray, badEntry;
    } lists[] = {
        {why(CustomAction::decodeList), CustomAction::encodeList({CustomAction::examples()[0]}),
         "custom actions: not JSON", "custom actions: not a JSON array",
         "custom actions: entry 2 does not read"},
        {why(Snippet::decodeList), Snippet::encodeList({Snippet(";shrug", "x")}), "snippets: not JSON",
         "snippets: not a JSON array", "snippets: entry 2 does not read"},
        {why(Clip::decodeList), Clip::encodeList({pin}), "the stored clips are not a JSON array",
         "the stored clips are not a JSON array", "clip 2 does not read"},
    };
    for (const auto& list : lists) {
        EXPECT_EQ(list.read(list.one), "");
        // "{a" does not parse, while "{}" parses but is an object. Clips use one message for both.
        EXPECT_EQ(list.read("{a"), list.notJson);
        EXPECT_EQ(list.read("{}"), list.notArray);
        // Replacing the closing bracket turns "[x]" into "[x,7]", which is valid JSON with a
        // number as its second entry. Entries are counted from 1 in the message, and one bad entry
        // fails the whole list.
        EXPECT_EQ(list.read(withBadSecond(list.one)), list.badEntry);
    }
}

} // namespace
