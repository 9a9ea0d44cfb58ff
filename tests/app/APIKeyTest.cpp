#include <gtest/gtest.h>

#include "services/APIKey.h"
#include "services/Secrets.h"

#include <memory>

TEST(APIKey, LooksValidChecksPrefixLengthAndWhiteSpace) {
    struct Case {
        const char* name;
        QString text;
        bool valid;
    } cases[] = {
        {"20 characters", "sk-ant-0123456789abc", false},
        {"21 characters", "sk-ant-0123456789abcd", true},
        {"long real-looking key", "sk-ant-api03-AbCdEf_GhIjKl-MnOpQrStUvWxYz0123456789", true},
        {"trailing line break", "sk-ant-0123456789abcd\n", false},
        {"space inside", "sk-ant-01234 6789abcdef", false},
        {"em space inside", QString::fromUtf8("sk-ant-01234\u20036789abcdef"), false},
        {"other vendor", "sk-abc-0123456789abcdef", false},
        {"prefix letter case", "SK-ANT-0123456789abcdef", false},
        {"empty", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(APIKey::looksValid(c.text), c.valid) << c.name;
    // Characters, not bytes or code units: 14 accented letters after the prefix make 21.
    EXPECT_TRUE(
        APIKey::looksValid(QString::fromUtf8("sk-ant-") + QString::fromUtf8("e\xCC\x81").repeated(14)));
    EXPECT_FALSE(
        APIKey::looksValid(QString::fromUtf8("sk-ant-") + QString::fromUtf8("e\xCC\x81").repeated(13)));
}

TEST(APIKey, SavingReplacesTheKeyAndAFailedSaveKeepsTheOldOne) {
    using QCoro::waitFor;
    for (const bool deferred : {false, true}) {
        SCOPED_TRACE(deferred ? "answers on a later turn" : "answers at once");
        MemorySecrets secrets;
        secrets.deferred = deferred;
        EXPECT_FALSE(waitFor(APIKey::read(secrets)).has_value());
        EXPECT_FALSE(waitFor(APIKey::has(secrets)));
        ASSERT_TRUE(waitFor(APIKey::save(secrets, "sk-ant-first-key-00000000")));
        ASSERT_TRUE(waitFor(APIKey::save(secrets, "sk-ant-second-key-0000000")));
        EXPECT_EQ(secrets.items.size(), 1);
        EXPECT_EQ(waitFor(APIKey::read(secrets)), QStringLiteral("sk-ant-second-key-0000000"));
        EXPECT_TRUE(waitFor(APIKey::has(secrets)));

        secrets.failSaves = true;
        EXPECT_FALSE(waitFor(APIKey::save(secrets, "sk-ant-third-key-00000000")));
        EXPECT_EQ(waitFor(APIKey::read(secrets)), QStringLiteral("sk-ant-second-key-0000000"));
        secrets.failSaves = false;

        EXPECT_TRUE(waitFor(APIKey::remove(secrets)));
        EXPECT_FALSE(waitFor(APIKey::read(secrets)).has_value());
        EXPECT_FALSE(waitFor(APIKey::has(secrets)));
        EXPECT_TRUE(waitFor(APIKey::remove(secrets))) << "removing a missing key is not a failure";
        EXPECT_EQ(secrets.pending, 0);
    }
}

// The caller's text may be gone before a deferred save runs: the task keeps its own copy.
TEST(APIKey, ASaveKeepsItsOwnCopyOfTheKey) {
    MemorySecrets secrets;
    secrets.deferred = true;
    auto key = std::make_unique<QString>(QStringLiteral("sk-ant-kept-key-000000000"));
    auto saving = APIKey::save(secrets, *key);
    key.reset();
    EXPECT_TRUE(QCoro::waitFor(std::move(saving)));
    EXPECT_EQ(secrets.items.value(QString::fromLatin1(APIKey::kAccount)),
              QStringLiteral("sk-ant-kept-key-000000000"));
}
