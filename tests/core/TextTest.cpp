#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "Decoded.h"
#include "text/Num.h"
#include "text/Rx.h"
#include "text/Text.h"

TEST(Text, CountsGraphemesNotBytes) {
    struct Case {
        const char* name;
        std::string text;
        size_t length;
    } cases[] = {
        {"ascii", "hello", 5},
        {"crlf is one", "a\r\nb", 3},
        {"combining accent", "e\xCC\x81", 1},
        {"flag", "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7", 1},
        {"empty", "", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Text::length(c.text), c.length) << c.name;
}

TEST(Text, PrefixCutsWholeCharacters) {
    EXPECT_EQ(Text::prefix("e\xCC\x81"
                           "abc",
                           2),
              "e\xCC\x81"
              "a");
    EXPECT_EQ(Text::prefix("ab", 5), "ab");
    EXPECT_EQ(Text::prefix("ab", 0), "");
}

TEST(Text, TrimsWhiteSpaceAndLineBreaks) {
    EXPECT_EQ(Text::trimmed(" \t\n hi there \r\n\xE2\x80\xA8"), "hi there");
    EXPECT_EQ(Text::trimmedSpaces(" \nhi\n "), "\nhi\n");
    EXPECT_EQ(Text::trimmed("   "), "");
}

TEST(Text, SanitizesInvalidUtf8) {
    EXPECT_EQ(Text::sanitize("a\xFF"
                             "b"),
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_FALSE(Text::isValidUtf8("\xC3"));
    EXPECT_EQ(Text::sanitize("ok"), "ok");
}

TEST(Text, WordsSplitOnAnyWhiteSpace) {
    EXPECT_EQ(Text::words("  a b\n\nc\t"), (std::vector<std::string>{"a", "b", "c"}));
}

namespace {

std::string encode(UChar32 c) {
    char buf[4];
    int32_t len = 0;
    U8_APPEND_UNSAFE(buf, len, c);
    return std::string(buf, static_cast<size_t>(len));
}

} // namespace

// Validity is checked from byte ranges and ASCII is skipped eight bytes at a time: every
// sequence of up to three bytes, and the four-byte leads, must be judged as decoding judges
// them, at every offset from an ASCII run.
TEST(Text, ValidityAndSanitizingAgreeWithDecoding) {
    std::string seq(3, '\0');
    for (int a = 0x80; a < 0x100; ++a)
        for (int b = 0; b < 0x100; ++b)
            for (int c : {0x00, 0x41, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xE2, 0xFF}) {
                seq[0] = static_cast<char>(a), seq[1] = static_cast<char>(b), seq[2] = static_cast<char>(c);
                const std::string expected = decodedSanitize(seq);
                ASSERT_EQ(Text::sanitize(seq), expected) << a << ' ' << b << ' ' << c;
                ASSERT_EQ(Text::isValidUtf8(seq), expected == seq) << a << ' ' << b << ' ' << c;
            }
    for (const char* tricky : {"\xF0\x90\x80\x80", "\xF0\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF", "\xF4\x90\x80\x80",
                               "\xF5\x80\x80\x80", "\xF0\x9F\x98", "\xF0\x9F\x98\x41", "\xED\xA0\x80",
                               "\xED\x9F\xBF", "\xC0\x80", "\xE0\x9F\xBF", "\xFF\xFE"})
        for (size_t run = 0; run < 20; ++run) {
            const std::string text = std::string(run, 'x') + tricky + std::string(run % 9, 'y');
            EXPECT_EQ(Text::sanitize(text), decodedSanitize(text)) << tricky << ' ' << run;
            EXPECT_EQ(Text::isValidUtf8(text), decodedSanitize(text) == text) << tricky << ' ' << run;
        }
}

// The word count and the white-space test read bytes, sixteen at a time where they can: every
// code point, alone and inside a word at each place in a block, must split words exactly when
// it has the White_Space property.
TEST(Text, ByteScansFindExactlyTheWhiteSpace) {
    for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
        if (U_IS_SURROGATE(c)) continue;
        const bool space = u_isUWhiteSpace(c);
        const std::string one = encode(c);
        ASSERT_EQ(Text::wordCount(one), space ? 0u : 1u) << c;
        const size_t at = static_cast<size_t>(c) % 19;
        const std::string inside = std::string(at, 'a') + one + std::string(40 - at, 'b');
        ASSERT_EQ(Text::hasWhiteSpace(inside), space) << c;
        ASSERT_EQ(Text::wordCount(inside), space && at > 0 ? 2u : 1u) << c;
    }
    // Random mixes of white space, look-alikes, ill-formed bytes and long runs count as the
    // split into words does.
    const char* pieces[] = {"a",
                            "bcdefghijklmnopqrs",
                            " ",
                            "\t\n",
                            "\u00A0",
                            "\u0085",
                            "\u1680",
                            "\u2000",
                            "\u200A",
                            "\u200B",
                            "\u2028",
                            "\u202F",
                            "\u205F",
                            "\u3000",
                            "\u3001",
                            "\u1100",
                            "\u0301",
                            "\xE2\x80",
                            "\xE2\x80"
                            "A",
                            "\xC2",
                            "\xFF",
                            "\xE1\x9A",
                            "\U0001F468"};
    std::mt19937 random(13);
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        for (int k = static_cast<int>(random() % 60); k > 0; --k)
            text += pieces[random() % std::size(pieces)];
        ASSERT_EQ(Text::wordCount(text), Text::words(text).size()) << text;
        const std::u32string points = Text::codePoints(text);
        ASSERT_EQ(Text::hasWhiteSpace(text),
                  std::any_of(points.begin(), points.end(), Text::isWhiteSpaceOrNewline))
            << text;
        ASSERT_EQ(Text::trimmedView(text), Text::trimmed(text));
    }
}

TEST(Num, Format) {
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {3, "3"},       {2.5, "2.5"},   {3.14159, "3.14"},           {0.125, "0.13"},
        {-2.5, "-2.5"}, {100.0, "100"}, {1234567.891, "1234567.89"}, {-0.005, "-0.01"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Num::format(c.value), c.text) << c.value;
}

TEST(Num, Parse) {
    EXPECT_EQ(Num::parse("1,234.5"), 1234.5);
    EXPECT_EQ(Num::parse("1,2,3"), 123);
    EXPECT_EQ(Num::parse("1e3"), 1000);
    for (const char* bad : {" 12", "12 ", "", "1.2.3", "abc", ","})
        EXPECT_FALSE(Num::parse(bad)) << bad;
}

TEST(Num, DigitsAreAsciiOnly) {
    EXPECT_EQ(Num::digits("0042"), 42);
    for (const char* bad : {"", "12345", "\xD9\xA0\xD9\xA5", "1a", "-1"})
        EXPECT_FALSE(Num::digits(bad)) << bad;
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
    const auto hit = Rx("b+").first("\xF0\x9F\x98\x80"
                                    "abb");
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->range, (Text::Range16{3, 2}));
    EXPECT_EQ(Rx("[.,;:!?]+$").replace("hi?!.", ""), "hi");
}
