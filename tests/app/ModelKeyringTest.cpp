// The model starts without waiting for the keyring and fills in what it answers later.
#include <gtest/gtest.h>

#include "ModelFakes.h"
#include "services/APIKey.h"
#include "services/NotionKey.h"

namespace {

const QString kKey = QStringLiteral("sk-ant-0123456789abcdefghij");

void store(ModelRig& rig, const char* account, const QString& secret) {
    rig.secrets.items.insert(QString::fromLatin1(account), secret);
}

PasteSnapshot copied(const QString& text) {
    PasteItem item;
    item.entries.emplace_back(QStringLiteral("text/plain"), text.toUtf8());
    return {item};
}

} // namespace

TEST(ModelKeyring, TheStartDoesNotWaitAndTheAnswersFillInTheFields) {
    ModelRig rig;
    rig.secrets.deferred = true;
    store(rig, APIKey::kAccount, kKey);
    store(rig, NotionKey::kAccount, QStringLiteral("secret_notion"));
    const auto m = rig.make();
    std::vector<LiveState::Field> changes;
    QObject::connect(&m.live(), &LiveState::changed, [&](LiveState::Field f) { changes.push_back(f); });
    // Constructed while the keyring has not answered yet.
    EXPECT_FALSE(m.live().hasAPIKey());
    EXPECT_FALSE(m.live().hasNotionKey());
    EXPECT_GT(rig.secrets.pending, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.live().hasAPIKey() && m.live().hasNotionKey(); }));
    EXPECT_EQ(rig.secrets.reads, 0) << "existence is asked without reading (and unlocking)";
    EXPECT_TRUE(std::find(changes.begin(), changes.end(), LiveState::Field::hasAPIKey) != changes.end());
}

// The default provider depends on whether a key is stored: it is written once that is known,
// never as a guess first.
TEST(ModelKeyring, TheProviderRuleWaitsForTheKeyring) {
    // What a fresh start stores, with the keyring answering later.
    const auto storedAfterStart = [](bool tool, bool key) {
        ModelRig rig;
        rig.secrets.deferred = true;
        rig.claude.tool = tool;
        if (key) store(rig, APIKey::kAccount, kKey);
        const auto m = rig.make();
        // Without the tool the key does not matter: written during the load.
        EXPECT_EQ(rig.store.contains(QStringLiteral("aiProvider")), !tool) << "tool " << tool;
        EXPECT_TRUE(QTest::qWaitFor([&] { return rig.secrets.pending == 0; }));
        EXPECT_EQ(rig.store.text(QStringLiteral("aiProvider")), QString::fromUtf8(name(m->aiProvider())));
        return rig.reread().text(QStringLiteral("aiProvider")).value_or(QString());
    };
    EXPECT_EQ(storedAfterStart(true, false), QStringLiteral("claudeCode"));
    EXPECT_EQ(storedAfterStart(true, true), QStringLiteral("apiKey"));
    EXPECT_EQ(storedAfterStart(false, false), QStringLiteral("apiKey"));
}

TEST(ModelKeyring, AChoiceMadeBeforeTheAnswerIsKept) {
    ModelRig rig;
    rig.secrets.deferred = true;
    const auto m = rig.make();
    m->setAiProvider(AIProvider::apiKey);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.secrets.pending == 0; }));
    EXPECT_EQ(m->aiProvider(), AIProvider::apiKey) << "the rule would say claudeCode: tool, no key";
    EXPECT_EQ(rig.reread().text(QStringLiteral("aiProvider")), QStringLiteral("apiKey"));
}

TEST(ModelKeyring, AModelGoneBeforeTheAnswerIsNotTouched) {
    ModelRig rig;
    rig.secrets.deferred = true;
    store(rig, APIKey::kAccount, kKey);
    rig.pasteboard.own(copied(kKey));
    auto m = rig.make();
    m.commands().refresh();
    m.commands().pasteAPIKey();
    m.reset();
    EXPECT_TRUE(QTest::qWaitFor([&] { return rig.secrets.pending == 0; }));
    EXPECT_FALSE(rig.store.contains(QStringLiteral("aiProvider")))
        << "nothing written for a model that is gone";
    EXPECT_FALSE(rig.pasteboard.items.empty()) << "the clipboard is cleared only for a live model";
}

TEST(ModelKeyring, PastingAKeyAnswersLater) {
    ModelRig rig;
    rig.secrets.deferred = true;
    const auto m = rig.make();
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.secrets.pending == 0; }));
    ASSERT_FALSE(m.live().hasAPIKey());
    rig.pasteboard.own(copied(kKey));
    m.commands().pasteAPIKey();
    EXPECT_EQ(m.commands().keyMessage(), QStringLiteral("Saving the key in your keyring…"))
        << "the row says what it waits for until the keyring answers";
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.live().hasAPIKey(); }));
    EXPECT_EQ(m.commands().keyMessage(), QStringLiteral("Key saved in your keyring."));
    EXPECT_EQ(rig.secrets.items.value(QString::fromLatin1(APIKey::kAccount)), kKey);
    EXPECT_TRUE(rig.pasteboard.items.empty());
}
