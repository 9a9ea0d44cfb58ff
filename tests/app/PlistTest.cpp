// The property-list codec: what it writes, what it reads back, what it refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "services/Plist.h"

namespace {

// Wraps a body in the XML declaration, document type and plist element, so that a case spells out
// only what it is about. Passing another document type replaces the standard one, and an empty one
// leaves it out.
QByteArray doc(const QByteArray& body,
               const QByteArray& doctype = "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                                           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n") {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + doctype + "<plist version=\"1.0\">\n" + body +
           "\n</plist>\n";
}

// Writes and reads back. A failure is recorded but does not stop the caller, which then gets a
// default value to compare.
Plist::Value roundTrip(const Plist::Value& v) {
    const auto written = Plist::write(v);
    EXPECT_TRUE(written.error.isEmpty()) << written.error.toStdString();
    const auto read = Plist::read(written.bytes);
    EXPECT_TRUE(read.value) << read.error.toStdString() << "\n" << written.bytes.toStdString();
    return read.value.value_or(Plist::Value());
}

TEST(Plist, EveryTypeComesBackAsItWent) {
    // The length is explicit because the first byte is zero. The rest mixes bytes that are not
    // valid UTF-8 with markup characters, which must not reach the XML as they are.
    const QByteArray binary("\x00\x01\xff\xfe<&>", 7);
    // Values chosen where a careless codec loses something: -9,007,199,254,740,993 is one past
    // what a double holds exactly, 5e-324 is the smallest positive double, and "]]>" may not stand
    // unescaped in XML text.
    const std::vector<std::pair<const char*, Plist::Value>> cases = {
        {"true", true},
        {"false", false},
        {"integer", qint64(-9'007'199'254'740'993)},
        {"largest integer", std::numeric_limits<qint64>::max()},
        {"real", 3.14},
        {"real that is whole", 2.0},
        {"tiny real", 5e-324},
        {"string with markup and line breaks", QStringLiteral("a <b> & \"c\"\n\tline ⌘ 🙂 ]]>")},
        {"empty string", QString()},
        {"data", binary},
        {"empty data", QByteArray()},
        {"array of mixed values", Plist::Array{1, "two", 3.5, false, QByteArray("x")}},
        {"empty array", Plist::Array{}},
        {"nested dictionary",
         Plist::Dict{{"z", Plist::Dict{{"inner", Plist::Array{Plist::Dict{}}}}}, {"a", 1}}},
        {"empty dictionary", Plist::Dict{}},
    };
    for (const auto& [name, value] : cases) {
        SCOPED_TRACE(name);
        const Plist::Value back = roundTrip(value);
        EXPECT_TRUE(back == value);
        // Whole numbers written as reals stay reals.
        EXPECT_EQ(back.value.index(), value.value.index());
    }
}

// The whole document is compared byte for byte, down to tabs and the final line break.
TEST(Plist, WritesTheStandardDocumentWithSortedKeys) {
    // Keys go in given as b, a, B and come out B, a, b: the order is by character code, where
    // capitals precede small letters, not alphabetical.
    const auto written = Plist::write(Plist::Dict{{"b", true}, {"a", Plist::Array{"x"}}, {"B", 1}});
    ASSERT_TRUE(written.error.isEmpty());
    EXPECT_EQ(written.bytes.toStdString(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                                           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                                           "<plist version=\"1.0\">\n"
                                           "\t<dict>\n"
                                           "\t\t<key>B</key>\n"
                                           "\t\t<integer>1</integer>\n"
                                           "\t\t<key>a</key>\n"
                                           "\t\t<array>\n"
                                           "\t\t\t<string>x</string>\n"
                                           "\t\t</array>\n"
                                           "\t\t<key>b</key>\n"
                                           "\t\t<true/>\n"
                                           "\t</dict>\n"
                                           "</plist>\n");
}

TEST(Plist, RefusesToWriteWhatDoesNotReadBack) {
    // None of these survives XML: a reader turns a carriage return into a line feed, so "a\rz"
    // would come back changed, U+0001 is not allowed in XML 1.0, and a lone surrogate has no UTF-8
    // form.
    const std::vector<std::pair<const char*, Plist::Value>> cases = {
        {"NaN", std::nan("")},
        {"infinity", std::numeric_limits<double>::infinity()},
        {"control character", QStringLiteral("a\x01z")},
        {"carriage return", QStringLiteral("a\rz")},
        {"lone surrogate in a key", Plist::Dict{{QString(QChar(0xD800)), 1}}},
    };
    for (const auto& [name, value] : cases) {
        SCOPED_TRACE(name);
        // The bad value sits inside an array, so the error has to come up from a nested value.
        const auto written = Plist::write(Plist::Array{value});
        EXPECT_FALSE(written.error.isEmpty());
        // On an error no part of the document is handed out.
        EXPECT_TRUE(written.bytes.isEmpty());
    }
}

TEST(Plist, ReadsWhatOtherWritersMake) {
    // Tabs and line breaks around values, comments, wrapped and indented Base64, entity and
    // character references, CDATA, an empty string, no document type.
    const QByteArray text =
        doc("<!-- written elsewhere -->\n<dict>\n\t<key>data</key>\n\t<data>\n\tAAEC\n\tAwQF\n\t</data>\n"
            "\t<key>text</key>\t<string>a &amp; b &#x2318; <![CDATA[<c>]]></string>\n"
            "\t<key>empty</key>\n\t<string/>\n"
            "\t<key>n</key>\n\t<integer> 42 </integer>\n"
            "\t<key>r</key>\n\t<real>-1.5e3</real>\n"
            "</dict>",
            "");
    // Base64 is decoded across its line breaks: AAEC gives 0, 1, 2 and AwQF gives 3, 4, 5. Blanks
    // around a number are dropped, while those inside a string stay, and text, references and
    // CDATA join into one string.
    const auto read = Plist::read(text);
    ASSERT_TRUE(read.value) << read.error.toStdString();
    EXPECT_TRUE(*read.value == Plist::Value(Plist::Dict{{"data", QByteArray("\x00\x01\x02\x03\x04\x05", 6)},
                                                        {"text", QStringLiteral("a & b ⌘ <c>")},
                                                        {"empty", QString()},
                                                        {"n", 42},
                                                        {"r", -1500.0}}));
}

// Each case must give no value and an error on a single line. Nearly all use doc, so the
// surroundings are valid and the body or document type is what gets refused.
TEST(Plist, RefusesFilesItCannotReadSafely) {
    QByteArray deep;
    for (int i = 0; i < Plist::kMaxDepth + 1; ++i)
        deep += "<array>";
    // The arrays are closed properly, so that one level too many is the only thing wrong.
    for (int i = 0; i < Plist::kMaxDepth + 1; ++i)
        deep += "</array>";
    // The entities build on each other, b being five times a, or 50 letters. Longer chains of this
    // kind grow a tiny file into a huge text.
    const QByteArray laughs =
        "<!DOCTYPE plist [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;\">]>\n";
    // Some limits are hit exactly: 9223372036854775808 is one more than the largest qint64, and
    // kMaxBytes letters exceed the size once the markup is added. The truncated case loses the
    // closing plist element with its line breaks, 10 characters, and the last 2 of "</string>".
    const std::vector<std::pair<const char*, QByteArray>> cases = {
        {"empty", ""},
        {"not XML", "{\"BriselSettings\": 1}"},
        {"binary property list", QByteArray("bplist00\xd1\x01\x02", 11)},
        {"truncated", doc("<dict><key>a</key><string>x</string>").chopped(12)},
        {"oversized", doc("<string>" + QByteArray(Plist::kMaxBytes, 'a') + "</string>")},
        {"nested too deep", doc(deep)},
        {"entity declaration", doc("<string>&b;</string>", laughs)},
        {"external entity",
         doc("<string>&x;</string>", "<!DOCTYPE plist [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>\n")},
        {"undeclared entity", doc("<string>&x;</string>")},
        {"NaN", doc("<real>nan</real>")},
        {"infinity", doc("<real>+infinity</real>")},
        {"integer out of range", doc("<integer>9223372036854775808</integer>")},
        {"bad Base64", doc("<data>!!!!</data>")},
        {"unknown element", doc("<date>2026-12-19T08:00:00Z</date>")},
        {"text in a dictionary", doc("<dict>stray<key>a</key><true/></dict>")},
        {"key without value", doc("<dict><key>a</key></dict>")},
        {"key twice", doc("<dict><key>a</key><true/><key>a</key><false/></dict>")},
        {"text in a truth value", doc("<true>yes</true>")},
        {"two root values", doc("<true/><false/>")},
        {"no plist element", "<?xml version=\"1.0\"?><dict/>"},
        {"element in a string", doc("<string>a<b/></string>")},
        // The parser's message quotes the broken encoding name, line break and all.
        {"encoding name across lines",
         "<?xml version=\"1.0\" encoding=\"UTFue/>\n\t-8\"?>\n<plist version=\"1.0\"><true/></plist>"},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        const auto read = Plist::read(bytes);
        EXPECT_FALSE(read.value);
        EXPECT_FALSE(read.error.isEmpty());
        EXPECT_FALSE(read.error.contains(QLatin1Char('\n')));
    }
    // kMaxValues elements alone would just fit; the array around them is a value too and takes the
    // count one past the limit.
    QByteArray many;
    for (qsizetype i = 0; i < Plist::kMaxValues; ++i)
        many += "<true/>";
    EXPECT_FALSE(Plist::read(doc("<array>" + many + "</array>")).value) << "more values than any file holds";
}

// Bounds passed to read do not make it fail. A text or data past its bound is replaced by an
// Oversized with its size, and a key past kMaxKey is dropped together with its value.
TEST(Plist, TextsAndDataPastTheBoundsKeepOnlyTheirSize) {
    const QByteArray longKey(Plist::kMaxKey + 1, 'k');
    // Base64 wrapped and indented as other writers do, in more pieces than the reader decodes at once.
    const QByteArray bytes(20'000, '\x7f');
    // 20,000 bytes become 26,668 characters, four for every three bytes begun.
    const QByteArray b64 = bytes.toBase64();
    QByteArray wrapped;
    // 68 characters are 17 whole groups of four, or 51 bytes a line; the last line holds the
    // remaining 12 characters.
    for (qsizetype at = 0; at < b64.size(); at += 68)
        wrapped += "\n\t\t" + b64.mid(at, 68);
    // The bounds are 5 for text and 20,000 for data. "abcde" and the wrapped data lie exactly on
    // them and are still kept whole.
    const auto read =
        Plist::read(doc("<dict><key>a</key><string>abcde</string><key>b</key><string>abcd</string>"
                        "<key>c</key><data>AAAAAAAA</data><key>d</key><data>AAAA</data>"
                        "<key>" +
                        longKey +
                        "</key><true/>"
                        "<key>e</key><data>" +
                        wrapped + "\n\t</data></dict>"),
                    {5, 20'000});
    ASSERT_TRUE(read.value) << read.error.toStdString();
    // Eight Base64 letters A decode to 6 zero bytes and four to 3. The long key is absent here
    // although its value was well formed.
    const Plist::Dict expected = {{"a", Plist::Value(QStringLiteral("abcde"))},
                                  {"b", Plist::Value(QStringLiteral("abcd"))},
                                  {"c", Plist::Value(QByteArray(6, '\0'))},
                                  {"d", Plist::Value(QByteArray(3, '\0'))},
                                  {"e", Plist::Value(bytes)}};
    EXPECT_EQ(*read.value, Plist::Value(expected)) << "within the bounds; the long key left out";

    // Now both bounds are 5 and both values are one over.
    const auto small =
        Plist::read(doc("<array><string>abcdef</string><data>AAAAAAAA</data></array>"), {5, 5});
    ASSERT_TRUE(small.value) << small.error.toStdString();
    // The data counts by its 6 decoded bytes, not by its 8 Base64 characters.
    EXPECT_EQ(*small.value, Plist::Value(Plist::Array{Plist::Oversized{6}, Plist::Oversized{6}}));
    EXPECT_FALSE(Plist::write(*small.value).error.isEmpty()) << "what was not kept cannot be written";
    // With the contents gone there is no document to measure, so the size is empty rather than a
    // guess.
    EXPECT_EQ(Plist::writtenSize(*small.value), std::nullopt);
    // For a value that can be written, the computed size must equal the real output exactly,
    // markup, indentation and Base64 included.
    EXPECT_EQ(Plist::writtenSize(Plist::Value(expected)), Plist::write(Plist::Value(expected)).bytes.size());
}

} // namespace
