/*
 * Runs Detector::detect over tables of selected text and checks which Kind comes back, with its
 * payload where that matters. Most tests go through a fixture that sets locale and time zone, and
 * pass the same fixed instant, so results depend neither on the machine nor on the clock. Small
 * rows fix the rules and boundaries of single kinds; later tests grow the input to megabytes to
 * check that size limits hold and that the kind found for a short core survives a long tail. The
 * address recogniser is also called directly, since it returns a range of the text and not a Kind.
 */
#include <gtest/gtest.h>

#include "Pinned.h"

#include <memory>

#include <string>

#include <unicode/locid.h>
#include <unicode/timezone.h>

#include "classifier/AddressRecognizer.h"
#include "classifier/Detector.h"
#include "text/Text.h"

namespace {

// Passed to each detect call, so that words such as "tomorrow" resolve to the same day on each
// run.
const Instant kNow = kPinnedNow;

// Gives each TEST_F the same locale and zone. The address test at the end uses plain TEST and does
// without them.
class Classifier : public ::testing::Test {
  protected:
    // GoogleTest builds a new fixture for each test, so this object is constructed before the test
    // body and destroyed after it. The expected values below, such as miles for kilometres, are
    // written for these settings.
    PinnedLocaleAndZone pinned{"en_US", "Europe/Berlin"};
};

// Builds exactly n words parted by single spaces, with none at the start: 3 gives "w0 w1 w2". The
// count must be exact because the table tests both sides of the long-text limit, 59 and 60.
std::string repeatWords(int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += (i ? " w" : "w") + std::to_string(i);
    return out;
}

// Each row gives a selection and the complete Kind expected. The rows with a switched-off kind
// show that the text then falls through to plain text and is not claimed by a later recogniser.
// Order matters in such cases: "555 123 4567" without phone must not become, say, maths.
TEST_F(Classifier, KindsAndPayloads) {
    struct Case {
        const char* name;
        // A std::string and not a char pointer, because the binary row contains a NUL byte and
        // passes its length explicitly.
        std::string text;
        Kind kind;
        // Names of the kinds to switch off, spelled as name() returns them. It comes last and
        // defaults to empty, so a row with three values runs with all kinds on.
        std::set<std::string> off = {};
    } cases[] = {
        {"blank", " \n\t \n", Kind::Text{}},
        {"email with full stop", "ann@example.com.", Kind::Email{"ann@example.com"}},
        {"email off", "ann@example.com.", Kind::Text{}, {"email"}},
        {"bare domain", "brisel.io", Kind::Url{"https://brisel.io"}},
        {"domain beginning with http", "httpbin.org", Kind::Url{"https://httpbin.org"}},
        {"domain beginning with http, upper case", "HTTPbin.org/get", Kind::Url{"https://HTTPbin.org/get"}},
        {"scheme kept", "HTTP://example.com/a?b=1", Kind::Url{"HTTP://example.com/a?b=1"}},
        {"link text that is no url", "https://exa mple", Kind::Text{}},
        // What a browser's address bar takes is a link, handed on encoded.
        {"path in another script", "https://de.wikipedia.org/wiki/Straße",
         Kind::Url{"https://de.wikipedia.org/wiki/Stra%C3%9Fe"}},
        {"host in another script", "https://例え.jp/", Kind::Url{"https://xn--r8jz45g.jp/"}},
        {"bare domain in another script", "bücher.com", Kind::Url{"https://xn--bcher-kva.com"}},
        {"bar in the query", "https://example.com/search?q=a|b",
         Kind::Url{"https://example.com/search?q=a%7Cb"}},
        {"brackets in the path", "https://example.com/notes[1].txt",
         Kind::Url{"https://example.com/notes%5B1%5D.txt"}},
        {"escapes kept, stray percent encoded", "https://example.com/a%20b?c=5%",
         Kind::Url{"https://example.com/a%20b?c=5%25"}},
        {"accents in the fragment", "https://example.com/#café", Kind::Url{"https://example.com/#caf%C3%A9"}},
        {"host that is no name", "https://exa\u2024mple.com", Kind::Text{}},
        {"markdown file is no link", "README.md", Kind::Text{}},
        {"colour", "#1a2B3c", Kind::Color{ColorFormats{"#1A2B3C", "", ""}}},
        {"five hex digits", "#12345", Kind::Text{}},
        // "$" would match before the line separator left at the end of the core.
        {"colour before a line separator", "#abc\u2028.", Kind::Text{}},
        {"email before a line separator", "ann@example.com\u2028.", Kind::Text{}},
        {"phone", "+1 (555) 123-4567", Kind::Phone{"+15551234567"}},
        {"phone off goes on", "555 123 4567", Kind::Text{}, {"phone"}},
        {"path", "~/src/main.cpp:12", Kind::Path{"~/src/main.cpp:12"}},
        {"json", "{\"a\": [1, 2]}", Kind::Json{}},
        {"json off goes on", "{\"a\": 1}", Kind::Text{}, {"json"}},
        {"minutes", "5 min", Kind::Duration{300}},
        {"hours", "2h", Kind::Duration{7200}},
        {"zero seconds", "0 s", Kind::Text{}},
        {"zoned time", "3:30pm EST", Kind::Time{ZonedTime{15, 30, "EST"}}},
        {"euro", "€12.50", Kind::Money{12.5, "EUR"}},
        {"code after", "12 usd", Kind::Money{12, "USD"}},
        {"km", "10 km", Kind::Unit{UnitResult{6.21371 * 10 / 10, "mi"}}},
        {"bare in is no unit", "5 in", Kind::Text{}},
        {"times sign", "2 × 3", Kind::Math{6}},
        {"sum with equals", "(1 + 2) * 3 =", Kind::Math{9}},
        {"minus between spaces", "10 - 4", Kind::Math{6}},
        {"division by zero", "5 / 0", Kind::Text{}},
        {"error trace", "TypeError: x is undefined", Kind::Error{}},
        {"lower-case error", "typeerror: x is undefined", Kind::Text{}},
        {"error off", "TypeError: x is undefined", Kind::Text{}, {"error"}},
        {"address", "221B Baker Street\nLondon NW1 6XE", Kind::Address{"221B Baker Street, London NW1 6XE"}},
        {"address with crlf", "221B Baker Street\r\nLondon NW1 6XE",
         Kind::Address{"221B Baker Street, London NW1 6XE"}},
        {"address off", "221B Baker Street, London NW1 6XE", Kind::Text{}, {"address"}},
        {"address inside prose", "we met at 221B Baker Street after lunch, it was raining hard",
         Kind::Text{}},
        {"word", "serendipity.", Kind::Word{"serendipity"}},
        {"word with ?!", "Hello?!", Kind::Word{"Hello"}},
        {"word off", "serendipity", Kind::Text{}, {"word"}},
        {"single letter", "a", Kind::Text{}},
        {"quoted word", "\"quoted\"", Kind::Text{}},
        {"punctuation", "...", Kind::Text{}},
        {"59 words", repeatWords(59), Kind::Text{}},
        {"60 words", repeatWords(60), Kind::Long{60}},
        {"60 words off", repeatWords(60), Kind::Text{}, {"long text"}},
        {"invalid utf-8", "caf\xC3", Kind::Text{}},
        {"binary junk", std::string("\x00\x01\xFF\xFE\x80", 5), Kind::Text{}},
    };
    for (const auto& c : cases) {
        const Kind got = Detector::detect(c.text, kNow, c.off);
        // Compared first so that a wrong kind is reported by its readable name. EXPECT lets the
        // loop go on to the remaining rows.
        EXPECT_EQ(got.name(), c.kind.name()) << c.name;
        const auto* u = got.as<Kind::Unit>();
        // Both sides must be units before the expected pointer is dereferenced. If only one is,
        // the else branch compares the whole kinds and fails there.
        if (u && c.kind.is<Kind::Unit>()) {
            // A converted value is a floating-point product, so it may differ from the literal in
            // its last bits: 10 km is expected as 6.21371 mi within 1e-9.
            EXPECT_NEAR(u->result.value, c.kind.as<Kind::Unit>()->result.value, 1e-9) << c.name;
            EXPECT_EQ(u->result.unit, c.kind.as<Kind::Unit>()->result.unit) << c.name;
        } else {
            // Compares payloads too: the right kind with a wrong number, address or encoded link
            // still fails.
            EXPECT_EQ(got, c.kind) << c.name;
        }
    }
}

// Checks whether a text is read as a date and whether a time of day was given with it. The
// resolved instant is left out of the table; only the last check looks at it, and there as a
// difference.
TEST_F(Classifier, DatesCarryTheirTimeFlag) {
    struct Case {
        const char* name;
        const char* text;
        bool isDate;
        // Read only when isDate is true; in the "the 3rd" row it is just a filler.
        bool hasTime;
    } cases[] = {
        {"date word", "tomorrow", true, false},
        {"zoned time with weekday goes to dates", "3:30pm EST Friday", true, true},
        {"time without zone is a date today", "5pm", true, true},
        {"slashed date is never maths", "12/25/2024", true, false},
        {"written date", "March 5th at 3pm", true, true},
        {"no date word or time", "the 3rd", false, false},
        // Read as dates before arithmetic or plain text get them.
        {"year-less slashed date is never maths", "12/25", true, false},
        {"weekday at noon", "Friday at noon", true, true},
        {"next week", "next week", true, false},
        {"next month", "next month", true, false},
    };
    for (const auto& c : cases) {
        const Kind k = Detector::detect(c.text, kNow, {});
        // Must be an ASSERT: the next step dereferences as<Kind::Date>(), which has no date to
        // point to when the kind is another one.
        ASSERT_EQ(k.is<Kind::Date>(), c.isDate) << c.name << ": " << k.name();
        if (c.isDate) {
            EXPECT_EQ(k.as<Kind::Date>()->hasTime, c.hasTime) << c.name;
        }
    }
    // Resolved against the `now` passed in, not the clock.
    const Instant later = kNow + std::chrono::hours(24 * 10);
    // Moving now by ten days must move "tomorrow" by exactly 240 hours. That holds for local dates
    // only while no daylight-saving change lies between the two, so keep this in mind when
    // choosing another pinned instant. The table above has already shown that "tomorrow" gives a
    // Date.
    EXPECT_EQ(Detector::detect("tomorrow", later, {}).as<Kind::Date>()->date -
                  Detector::detect("tomorrow", kNow, {}).as<Kind::Date>()->date,
              std::chrono::milliseconds(std::chrono::hours(24 * 10)));
}

// Extreme inputs must end in an ordinary answer, not in a crash, an endless run or an infinite
// result.
TEST_F(Classifier, LongAndHostileSelectionsStillGetAKind) {
    std::string prose;
    // Each pass adds 18 bytes, so 1112 passes end at 20,016 bytes and 3336 words, far above the 60
    // that make a long text.
    while (prose.size() < 20000)
        prose += "lorem ipsum dolor ";
    EXPECT_EQ(Detector::detect(prose, kNow, {}).name(), "long text");
    // A number of 200,000 digits is far beyond the range of a double, about 1.8e308, so no finite
    // sum can be shown.
    EXPECT_EQ(Detector::detect(std::string(200000, '1') + "+1", kNow, {}).name(), "text") << "sum not finite";
    // Open brackets alone would drive a recursive parser 100,000 levels deep if nothing limited
    // it.
    EXPECT_EQ(Detector::detect(std::string(100000, '('), kNow, {}).name(), "text");
    // None of these bytes is valid UTF-8, and without white space they cannot add up to 60 words.
    EXPECT_EQ(Detector::detect(std::string(50000, '\xFF'), kNow, {}).name(), "text");
}

// A huge cluster counts as one character, and a text without spaces passes the white-space
// test: neither may bring megabytes to a recogniser, whatever its shape.
TEST_F(Classifier, HugeClustersAndTextsWithoutSpacesAreBounded) {
    // Repeats a piece n times. Reserving first avoids repeated copying while strings of up to 8
    // MiB are built.
    const auto times = [](const std::string& piece, size_t n) {
        std::string out;
        out.reserve(piece.size() * n);
        for (size_t i = 0; i < n; ++i)
            out += piece;
        return out;
    };
    const struct {
        const char* name;
        std::string text;
        // Only the name of the kind is compared, as these rows ask which recogniser answers and
        // not what it extracts.
        const char* kind;
    } cases[] = {
        {"base with a million marks", "a" + times("\u0301", 1 << 20), "text"},
        {"date word under marks", "tomorrow" + times("\u0301", 1 << 19), "text"},
        {"Hangul jamo run", times("\u1100", 1 << 20), "text"},
        {"ZWJ chain", times("\U0001F468\u200D", 1 << 19), "text"},
        {"regional indicators", times("\U0001F1FA", 1 << 19), "text"},
        {"letters without spaces", std::string(8 << 20, 'a'), "text"},
        {"digits without spaces", std::string(8 << 20, '1'), "text"},
        {"e-mail shape too long", std::string(1 << 20, 'a') + "@example.com", "text"},
        {"sum too long", "1" + times("+1", 1 << 19), "text"},
        {"invalid UTF-8", std::string(8 << 20, '\xFF'), "text"},
        {"invalid UTF-8 words", times("\xFF ", 4 << 20), "long text"},
        {"invalid UTF-8, words off", times("\xFF ", 4 << 20), "text"},
        // Clusters of normal size still pass the gates.
        {"decomposed accent", "cafe\u0301", "word"},
        {"emoji word", "caf\u00E9\U0001F468\u200D\U0001F469", "text"},
    };
    for (const auto& c : cases) {
        // The row's name decides the setting: one that contains "off" runs with long text switched
        // off. A new row must not have those letters in its name by chance, as in "cut-off".
        const std::set<std::string> off = std::string_view(c.name).find("off") != std::string_view::npos
                                              ? std::set<std::string>{"long text"}
                                              : std::set<std::string>{};
        EXPECT_EQ(Detector::detect(c.text, kNow, off).name(), c.kind) << c.name;
    }
    // The gates stop a single character of many bytes.
    EXPECT_TRUE(Text::gate("a\u0301", 0, 1));
    // The mark takes two bytes in UTF-8, so this is one character of 2 * gateBytes(1) + 1 bytes.
    // It is within the character limit of 1 but over the byte limit, which is what must refuse it.
    EXPECT_FALSE(Text::gate("a" + times("\u0301", Text::gateBytes(1)), 0, 1));
}

// A selection of megabytes is read whole only by the word count (and the JSON test), yet
// the steps that read its core still answer: a short core under a long trailing run of
// punctuation gets the kind it gets under a short run, ill-formed bytes or not, and a long
// JSON document is still JSON.
TEST_F(Classifier, LongSelectionsKeepTheKindOfTheirCore) {
    // Cores without a long run of words, so that the tail of exclamation marks, which adds no
    // white space, cannot turn them into long text.
    const struct {
        std::string core;
        const char* kind;
    } cases[] = {
        {"ann@example.com", "email"}, {"example.com/a", "link"}, {"(1 + 2) * 3", "maths"},
        {"45 min", "duration"},       {"serendipity", "word"},   {"ann\xFF@example.com", "email"},
        {"caf\xC3", "text"},          {"#1a2b3c", "colour"},
    };
    for (const auto& c : cases) {
        // The result under three marks serves as the reference. Its name is checked against the
        // table first, so that two equal but wrong results cannot pass.
        const Kind shortTail = Detector::detect(c.core + "!!!", kNow, {});
        EXPECT_EQ(shortTail.name(), c.kind) << c.core;
        // Tails of 2 MiB and 5 MiB. Whole kinds are compared, so the payload must be free of the
        // tail as well.
        for (const size_t tail : {size_t(2) << 20, size_t(5) << 20})
            EXPECT_EQ(Detector::detect(c.core + std::string(tail, '!'), kNow, {}), shortTail)
                << c.core << ' ' << tail;
    }
    std::string document = "[";
    // Each element is 13 bytes but 8 characters, since the accented letter and its two marks count
    // as one. The loop stops at 241,979 elements: 3,145,728 bytes, yet about 1.94 million
    // characters, below the 2,000,000 that the JSON test accepts. Longer elements or a higher
    // bound could cross that limit.
    while (document.size() < (3 << 20))
        document += "\"caf\u00E9\u0301\u0301\", ";
    // The closing "1]" is needed because the text so far ends in a comma, which JSON does not
    // allow before the bracket.
    EXPECT_EQ(Detector::detect(document + "1]", kNow, {}).name(), "json");
    // With JSON off the same text is judged by its words, and the space after each comma gives far
    // more than 60.
    EXPECT_EQ(Detector::detect(document + "1]", kNow, {"json"}).name(), "long text");
}

// Covers address forms of several countries, on one line and on several. The found text must match
// exactly, so words around it, such as "Send it to" and "please", may not slip in.
TEST(AddressRecognizer, FindsTheFirstAddress) {
    struct Case {
        const char* name;
        const char* text;
        const char* found; // nullptr: none
    } cases[] = {
        {"us", "1600 Pennsylvania Avenue NW, Washington, DC 20500",
         "1600 Pennsylvania Avenue NW, Washington, DC 20500"},
        {"us on two lines", "1 Infinite Loop\nCupertino, CA 95014", "1 Infinite Loop\nCupertino, CA 95014"},
        {"us suite", "350 5th Ave, Suite 300, New York, NY 10118",
         "350 5th Ave, Suite 300, New York, NY 10118"},
        {"broadway", "1585 Broadway, New York, NY 10036", "1585 Broadway, New York, NY 10036"},
        {"uk", "221B Baker Street, London NW1 6XE", "221B Baker Street, London NW1 6XE"},
        {"uk on lines", "10 Downing Street\nLondon\nSW1A 2AA", "10 Downing Street\nLondon\nSW1A 2AA"},
        {"german", "Hauptstraße 5, 10115 Berlin", "Hauptstraße 5, 10115 Berlin"},
        {"german with country", "Friedrichstr. 123\n10117 Berlin, Germany",
         "Friedrichstr. 123\n10117 Berlin, Germany"},
        {"french", "10 rue de Rivoli, 75001 Paris", "10 rue de Rivoli, 75001 Paris"},
        {"italian", "Via Roma 12, 00184 Roma", "Via Roma 12, 00184 Roma"},
        {"dutch", "Kalverstraat 92, 1012 PH Amsterdam", "Kalverstraat 92, 1012 PH Amsterdam"},
        {"city, state and zip", "Cupertino, CA 95014", "Cupertino, CA 95014"},
        {"inside a sentence", "Send it to 42 Elm Street, Springfield, IL 62704 please",
         "42 Elm Street, Springfield, IL 62704"},
        {"prose", "I have 2 dogs on the street", nullptr},
        {"no street word", "3 Way Handshake", nullptr},
        {"nothing", "hello world", nullptr},
    };
    for (const auto& c : cases) {
        const auto r = AddressRecognizer::first(c.text);
        // Rows without an address end here; the code below dereferences the result.
        if (!c.found) {
            EXPECT_FALSE(r) << c.name;
            continue;
        }
        ASSERT_TRUE(r) << c.name;
        // The range refers to the UTF-16 form of the text, so it is cut there and turned back into
        // UTF-8. Byte offsets would differ after a letter like the "ß" in "Hauptstraße", which is
        // two bytes but one UTF-16 unit.
        EXPECT_EQ(Text::u8(Text::u16(c.text), *r), c.found) << c.name;
    }
}

} // namespace
