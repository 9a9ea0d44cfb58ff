#include <gtest/gtest.h>

#include "text/Num.h"
#include "text/Rx.h"
#include "text/Text.h"

TEST(Text, CountsGraphemesNotBytes) {
    struct Case { const char* name; std::string text; size_t length; } cases[] = {
        {"ascii", "hello", 5},
        {"crlf is one", "a\r\nb", 3},
        {"combining accent", "e\xCC\x81", 1},
        {"flag", "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7", 1},
        {"empty", "", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(Text::length(c.text), c.length) << c.name;
}

TEST(Text, PrefixCutsWholeCharacters) {
    EXPECT_EQ(Text::prefix("e\xCC\x81" "abc", 2), "e\xCC\x81" "a");
    EXPECT_EQ(Text::prefix("ab", 5), "ab");
    EXPECT_EQ(Text::prefix("ab", 0), "");
}

TEST(Text, TrimsWhiteSpaceAndLineBreaks) {
    EXPECT_EQ(Text::trimmed(" \t\n hi there \r\n\xE2\x80\xA8"), "hi there");
    EXPECT_EQ(Text::trimmedSpaces(" \nhi\n "), "\nhi\n");
    EXPECT_EQ(Text::trimmed("   "), "");
}

TEST(Text, SanitizesInvalidUtf8) {
    EXPECT_EQ(Text::sanitize("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
    EXPECT_FALSE(Text::isValidUtf8("\xC3"));
    EXPECT_EQ(Text::sanitize("ok"), "ok");
}

TEST(Text, WordsSplitOnAnyWhiteSpace) {
    EXPECT_EQ(Text::words("  a b\n\nc\t"), (std::vector<std::string>{"a", "b", "c"}));
}

TEST(Num, Format) {
    struct Case { double value; const char* text; } cases[] = {
        {3, "3"}, {2.5, "2.5"}, {3.14159, "3.14"}, {0.125, "0.13"}, {-2.5, "-2.5"},
        {100.0, "100"}, {1234567.891, "1234567.89"}, {-0.005, "-0.01"},
    };
    for (const auto& c : cases) EXPECT_EQ(Num::format(c.value), c.text) << c.value;
}

TEST(Num, Parse) {
    EXPECT_EQ(Num::parse("1,234.5"), 1234.5);
    EXPECT_EQ(Num::parse("1,2,3"), 123);
    EXPECT_EQ(Num::parse("1e3"), 1000);
    for (const char* bad : {" 12", "12 ", "", "1.2.3", "abc", ","}) EXPECT_FALSE(Num::parse(bad)) << bad;
}

TEST(Num, DigitsAreAsciiOnly) {
    EXPECT_EQ(Num::digits("0042"), 42);
    for (const char* bad : {"", "12345", "\xD9\xA0\xD9\xA5", "1a", "-1"}) EXPECT_FALSE(Num::digits(bad)) << bad;
}

TEST(Rx, AbsentGroupIsNotEmptyGroup) {
    const Rx rx("(a)(b)?(c*)");
    const auto m = rx.matches("a");
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0][1], "a");
    EXPECT_FALSE(m[0][2].has_value());
    EXPECT_EQ(m[0][3], "");
}

TEST(Rx, CaseInsensitiveUnlessPlain) {
    EXPECT_TRUE(Rx("^abc$").found("ABC"));
    EXPECT_FALSE(Rx::plain("^abc$").found("ABC"));
}

TEST(Rx, FirstGivesUtf16Range) {
    const auto hit = Rx("b+").first("\xF0\x9F\x98\x80" "abb");
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->range, (Text::Range16{3, 2}));
    EXPECT_EQ(Rx("[.,;:!?]+$").replace("hi?!.", ""), "hi");
}
