/*
 * Checks the small recognisers for phone numbers, paths, JSON and single words, together with the
 * character count that length limits rest on and the list of messaging app ids. Each test walks a
 * table that puts accepted texts beside close misses, often exactly at a limit and one step past
 * it. Several rows are megabytes long or nested very deeply, to show that such input is turned
 * down and does not exhaust time or stack.
 */
#include <gtest/gtest.h>

#include <string>

#include "classifier/Everyday.h"
#include "text/Text.h"

namespace {

// Joins count copies of a piece, without a separator. Reserving the final size first keeps the
// rows of several megabytes cheap to build.
std::string repeated(const std::string& piece, size_t count) {
    std::string out;
    out.reserve(piece.size() * count);
    for (size_t i = 0; i < count; ++i)
        out += piece;
    return out;
}

struct PhoneCase {
    const char* name;
    std::string text;
    // The digits with separators removed and a leading plus kept, or nullopt if the text is no
    // phone number.
    std::optional<std::string> number;
};

// Separators alone do not make a number: "2024-01-15" and "1234 5678" have only eight digits, and
// sixteen are too many. A hyphen with spaces around it reads as a minus, so "555 - 123 - 4567" is
// left to arithmetic.
TEST(Everyday, Phone) {
    const PhoneCase cases[] = {
        {"international with spaces", "+44 20 7946 0958", "+442079460958"},
        {"parentheses and hyphen", "(555) 123-4567", "5551234567"},
        {"full stops", "555.123.4567", "5551234567"},
        {"plus and bare digits", "+15551234567", "+15551234567"},
        {"bare digits need a separator", "5551234567", std::nullopt},
        {"ISO date", "2024-01-15", std::nullopt},
        {"eight digits", "1234 5678", std::nullopt},
        {"sixteen digits", "+1234 5678 9012 3456", std::nullopt},
        {"operators between spaces", "555 - 123 - 4567", std::nullopt},
        {"sum", "555 123 + 4567", std::nullopt},
        {"letters", "555 123 4567 x", std::nullopt},
        {"huge text", repeated("555 ", 1'000'000), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Everyday::phone(c.text), c.number) << c.name;
}

TEST(Everyday, Path) {
    // One slash and 399 letters make 400 characters, the longest path accepted; the table adds one
    // more letter to cross the limit.
    const std::string longPath = "/" + std::string(399, 'a');
    const struct {
        std::string text;
        bool path;
    } cases[] = {
        {"~/notes.txt", true},
        {"/usr/bin/env", true},
        {"../a/b", true},
        {"./run.sh", true},
        {"docs/guide.md:42", true},
        {"docs/guide.md:42:7", true},
        {"src/@scope/pkg.json", true},
        {longPath, true},
        {"notes.txt", false}, // a relative path needs a folder
        {"docs/guide", false},
        {"/usr/local/my file", false},
        {"file:///tmp/x", false},
        {"/a://b", false},
        {longPath + "a", false}, // 401 characters
        {repeated("/a", 5'000'000), false},
    };
    // A line or column suffix is part of what path accepts, and it stays in the result.
    for (const auto& c : cases) {
        const auto p = Everyday::path(c.text);
        // The message shows only the first 40 bytes, as one row is 10,000,000 bytes long.
        EXPECT_EQ(p.has_value(), c.path) << c.text.substr(0, 40);
        // The value may be read only when there is one; whether there should be is checked just
        // above.
        if (p) {
            EXPECT_EQ(*p, c.text);
        }
    }
}

TEST(Everyday, PathAndLine) {
    const struct {
        const char* text;
        Everyday::PathAndLine expected;
    } cases[] = {
        {"docs/guide.md:42:7", {"docs/guide.md", 42}},
        {"docs/guide.md:42", {"docs/guide.md", 42}},
        {"/tmp/x", {"/tmp/x", std::nullopt}},
        {"a:b:3", {"a:b", 3}},
        {"file:", {"file:", std::nullopt}},
        {"x:-3", {"x", -3}},
        {"x:+3", {"x", 3}},
        {"5:6", {"5", 6}},
        {"x:99999999999999999999", {"x:99999999999999999999", std::nullopt}}, // too big for a line
        {"x:4a", {"x:4a", std::nullopt}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Everyday::pathAndLine(c.text), c.expected) << c.text;
}

TEST(Everyday, LengthWithinCountsCharacters) {
    const struct {
        const char* name;
        std::string text;
        // Both bounds are inclusive: five letters pass for 2 to 5, six do not.
        size_t least, most;
        bool within;
    } cases[] = {
        {"ascii at the top", "abcde", 2, 5, true},
        {"ascii over the top", "abcdef", 2, 5, false},
        {"below the bottom", "a", 2, 5, false},
        {"CR LF is one character", "ab\r\ncd", 5, 5, true},
        {"combining marks join", "e\u0301e\u0301e\u0301", 3, 3, true},
        {"flag is one character", "\U0001F1EC\U0001F1E7x", 2, 2, true},
        {"invalid bytes count", "ab\xff\xfe", 3, 4, true},
        {"empty", "", 0, 0, true},
    };
    // Counts are in characters as a reader sees them: a letter with its combining mark is one, and
    // so is a flag made of two code points.
    for (const auto& c : cases)
        EXPECT_EQ(Text::lengthWithin(c.text, c.least, c.most), c.within) << c.name;
}

// Only an object or array that fills the whole text counts, so scalars, outer spaces and trailing
// text are refused. The depth rows use kMaxJsonDepth itself and so follow the limit if it changes.
// The size rows add two brackets to their spaces: 1,999,998 + 2 is the largest text allowed.
TEST(Everyday, IsJSON) {
    const struct {
        const char* name;
        std::string text;
        bool json;
    } cases[] = {
        {"empty object", "{}", true},
        {"array", "[1, 2, {\"a\": null}]", true},
        {"unclosed", "[", false},
        {"bare key", "{a}", false},
        {"top-level string", "\"x\"", false},
        {"top-level number", "5", false},
        {"not trimmed here", " {}", false},
        {"trailing text", "{\"a\":1} x", false},
        {"comment", "[1 /* c */]", false},
        {"number too large", "[1e400]", false},
        {"invalid UTF-8 in a string", "[\"\xff\"]", false},
        {"binary junk", std::string("[\0\x01\x02", 4), false},
        {"deepest allowed", repeated("[", Everyday::kMaxJsonDepth) + repeated("]", Everyday::kMaxJsonDepth),
         true},
        {"one level deeper",
         repeated("[", Everyday::kMaxJsonDepth + 1) + repeated("]", Everyday::kMaxJsonDepth + 1), false},
        {"100,000 open brackets", repeated("[", 100'000), false},
        {"100,000 levels", repeated("[", 100'000) + repeated("]", 100'000), false},
        {"2,000,000 characters", "[" + std::string(1'999'998, ' ') + "]", true},
        {"2,000,001 characters", "[" + std::string(1'999'999, ' ') + "]", false},
        // 2,000,004 code points but 1,000,004 characters.
        {"characters, not code points", "[\"" + repeated("e\u0301", 1'000'000) + "\"]", true},
    };
    // Reports the row's name and not its text, which can be megabytes long.
    for (const auto& c : cases)
        EXPECT_EQ(Everyday::isJSON(c.text), c.json) << c.name;
}

// The compact form drops white space but keeps keys in input order. Strings and numbers are
// written anew, so "\/" becomes "/" and 1E2 becomes 100.0. Unlike isJSON, json accepts white space
// around the document.
TEST(Everyday, JSONCompactKeepsOrderAndValues) {
    const struct {
        const char* name;
        std::string text;
        // nullopt where no document can be written, which includes a valid scalar such as 5.
        std::optional<std::string> compact;
    } cases[] = {
        {"spaces dropped", "[1, 2]", "[1,2]"},
        {"keys in input order", "{\"b\": 1, \"a\": 2}", "{\"b\":1,\"a\":2}"},
        {"nested separators", " [ {\"a\": [1, {\"b\": null}]}, true, \"x\", [] , {} ]\n",
         "[{\"a\":[1,{\"b\":null}]},true,\"x\",[],{}]"},
        {"slash not escaped, escapes rewritten", "{\"u\": \"a\\/b\\u00e9\\n\"}", "{\"u\":\"a/bé\\n\"}"},
        {"numbers in the writer's form", "[1.50, 1E2, -7]", "[1.5,100.0,-7]"},
        {"scalar", "5", std::nullopt},
        {"not JSON", "{a}", std::nullopt},
        {"empty", "  ", std::nullopt},
        {"too deep", repeated("[", 100'000) + repeated("]", 100'000), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Everyday::json(c.text, false), c.compact) << c.name;
}

// Passing true asks for the indented form, where keys are sorted: "b" comes first in the input but
// last in the output.
TEST(Everyday, JSONPrettySortsKeys) {
    EXPECT_EQ(Everyday::json("{\"b\": 1, \"a\": [true, \"x/y\"]}", true),
              "{\n  \"a\": [\n    true,\n    \"x/y\"\n  ],\n  \"b\": 1\n}");
    // An empty array stays on one line even in the indented form.
    EXPECT_EQ(Everyday::json("\n[ ]\n", true), "[]");
    EXPECT_FALSE(Everyday::json("\"x\"", true));
    // The depth limit must hold for objects too, and in a text whose brackets all match.
    EXPECT_FALSE(Everyday::json(repeated("{\"a\":", 100'000) + "1" + repeated("}", 100'000), true));
    const std::string deepest =
        repeated("[", Everyday::kMaxJsonDepth) + repeated("]", Everyday::kMaxJsonDepth);
    EXPECT_TRUE(Everyday::json(deepest, true));
    // Nested empty arrays contain no white space, so the compact form must equal the input, with
    // no level lost.
    EXPECT_EQ(Everyday::json(deepest, false), deepest);
}

// A word has 2 to 30 characters. Apostrophes and hyphens may stand between letters but not at an
// end, and digits, spaces, quotes and ill-formed bytes rule a text out. Letters of other scripts
// count, as does a letter written with a separate combining mark.
TEST(Everyday, IsWord) {
    const struct {
        std::string text;
        bool word;
    } cases[] = {
        {"don't", true},
        {"don’t", true},
        {"co-op", true},
        {"über", true},
        {"u\u0308ber", true},
        {"日本", true},
        {std::string(30, 'a'), true},
        {"a", false},
        {"-ab", false},
        {"ab-", false},
        {"a1b", false},
        {"ab cd", false},
        {"\"ab\"", false},
        {std::string(31, 'a'), false},
        {"ab\xff", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Everyday::isWord(c.text), c.word) << c.text;
}

// Samples ids from the set for macOS and Linux. Linux programs appear under more than one form,
// such as "thunderbird" and "org.mozilla.Thunderbird", and each needs its own entry because
// lookups are exact.
TEST(Everyday, MessagingApps) {
    const auto& apps = Everyday::messagingApps();
    EXPECT_TRUE(apps.contains("com.apple.mail"));
    EXPECT_TRUE(apps.contains("com.facebook.archon"));
    EXPECT_TRUE(apps.contains("org.telegram.desktop"));
    for (const char* linux : {"thunderbird", "org.mozilla.Thunderbird", "org.gnome.Evolution",
                              "org.gnome.Geary", "org.signal.Signal", "signal-desktop"})
        EXPECT_TRUE(apps.contains(linux)) << linux;
    EXPECT_FALSE(apps.contains("com.apple.Mail")); // ids compare exactly
}

} // namespace
