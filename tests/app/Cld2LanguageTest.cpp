/*
 * Runs the detector on real German and English sentences, then passes it to Language::isForeign to
 * check the verdict against a reader's language list.
 */
#include <gtest/gtest.h>

#include <vector>

#include "desktop/Cld2Language.h"

TEST(Cld2Language, RecognisesLanguagesAndTheirCertainty) {
    const Cld2Language cld2;
    const std::string german =
        "Der schnelle braune Fuchs springt über den faulen Hund, und danach gehen wir gemeinsam in den Park, "
        "um die Sonne zu genießen.";
    const std::string english =
        "The quick brown fox jumps over the lazy dog, and then we all walk to the park "
        "together to enjoy the afternoon sun.";
    auto de = cld2.dominant(german);
    // Ends the test on an empty result, which the lines below would otherwise dereference.
    ASSERT_TRUE(de);
    EXPECT_EQ(de->code, "de");
    EXPECT_GT(de->probability, 0.8);
    EXPECT_LE(de->probability, 1.0);

    auto en = cld2.dominant(english);
    ASSERT_TRUE(en);
    EXPECT_EQ(en->code, "en");

    EXPECT_FALSE(cld2.dominant(""));
    EXPECT_FALSE(cld2.dominant("1234567890 + 42 = ?"));
    // Ill-formed UTF-8 is read, not refused.
    EXPECT_TRUE(cld2.dominant(german + "\xFF\xFE"));

    const std::vector<std::string> reader{"en-US"};
    EXPECT_TRUE(Language::isForeign(german, reader, cld2));
    EXPECT_FALSE(Language::isForeign(english, reader, cld2));
    // One match anywhere in the list is enough, and the region does not count: text detected as
    // "de" matches the second entry, "de-CH".
    EXPECT_FALSE(Language::isForeign(german, std::vector<std::string>{"en-GB", "de-CH"}, cld2));
}
