/*
 * Checks how Detector reads colours, durations, amounts of money and units from short texts, and
 * how it converts them. Most tests run a table of inputs through one reader and print the input on
 * failure, so the failing row can be found. In the tables for durations, money and units, an empty
 * optional means that the reader must refuse the text. The last test looks directly at the
 * currency signs and unit rows, whose positions matter.
 */
#include <gtest/gtest.h>

#include <string>

#include "classifier/DetectorMeasures.h"

namespace {

struct ColourCase {
    const char* text;
    const char* hex;
    const char* rgb;
    const char* hsl;
};

TEST(Measures, ColourFormats) {
    // Worked example for #abc: the channels are 170, 187 and 204, so lightness is (170 + 204) / 2
    // / 255, or 73%. The spread of 34 gives a saturation of 25%, and with blue the largest the hue
    // is 60 * (4 - 17/34) = 210. Greys have no spread, so their hue and saturation are 0.
    const ColourCase cases[] = {
        {"#abc", "#AABBCC", "rgb(170, 187, 204)", "hsl(210, 25%, 73%)"},
        {"#1a2B3c", "#1A2B3C", "rgb(26, 43, 60)", "hsl(210, 40%, 17%)"},
        {"#000", "#000000", "rgb(0, 0, 0)", "hsl(0, 0%, 0%)"},
        {"#ffffff", "#FFFFFF", "rgb(255, 255, 255)", "hsl(0, 0%, 100%)"},
        {"#808080", "#808080", "rgb(128, 128, 128)", "hsl(0, 0%, 50%)"},
        {"#FF0001", "#FF0001", "rgb(255, 0, 1)", "hsl(360, 100%, 50%)"}, // hue rounds up to 360
        {"#00ff00", "#00FF00", "rgb(0, 255, 0)", "hsl(120, 100%, 50%)"},
        {"#0000FF", "#0000FF", "rgb(0, 0, 255)", "hsl(240, 100%, 50%)"},
        {"#ff8000", "#FF8000", "rgb(255, 128, 0)", "hsl(30, 100%, 50%)"},
    };
    for (const auto& c : cases) {
        const ColorFormats f = Detector::colour(c.text);
        EXPECT_EQ(f.hex, c.hex) << c.text;
        EXPECT_EQ(f.rgb, c.rgb) << c.text;
        EXPECT_EQ(f.hsl, c.hsl) << c.text;
    }
}

TEST(Measures, ColoursCompareByHexAndListTheirRows) {
    // The short form doubles each digit and letter case does not count, so both spellings give the
    // same colour.
    EXPECT_EQ(Detector::colour("#abc"), Detector::colour("#AABBCC"));
    EXPECT_NE(Detector::colour("#abc"), Detector::colour("#abd"));
    const auto rows = Detector::colour("#abc").all();
    EXPECT_EQ(rows[0], (std::pair<std::string, std::string>{"HEX", "#AABBCC"}));
    EXPECT_EQ(rows[1], (std::pair<std::string, std::string>{"RGB", "rgb(170, 187, 204)"}));
    EXPECT_EQ(rows[2], (std::pair<std::string, std::string>{"HSL", "hsl(210, 25%, 73%)"}));
}

struct DurationCase {
    std::string text;
    std::optional<int64_t> seconds;
};

TEST(Measures, Durations) {
    // The whole text must be a number and a unit with at most one space between them, so "5 mins
    // ago" and the double space are refused. Zero and the four-digit 1000 are refused as well.
    const DurationCase cases[] = {
        {"5 min", 300},
        {"2h", 7200},
        {"45 m", 2700}, // "m" is minutes here
        {"10 Seconds", 10},
        {"3 HRS", 10800},
        {"90s", 90},
        {"0 s", std::nullopt},
        {"1000 s", std::nullopt},
        {"5 mins ago", std::nullopt},
        {"5  min", std::nullopt},
        {"\u0665 min", std::nullopt}, // Arabic-Indic five does not read
    };
    for (const auto& c : cases)
        EXPECT_EQ(Detector::readDuration(c.text), c.seconds) << c.text;
}

struct MoneyCase {
    const char* text;
    std::optional<Kind::Money> money;
};

TEST(Measures, Money) {
    // A currency code may stand on either side of the amount and in either case, and thousands
    // commas are dropped. In "USDEUR 5" the letters run together, so neither code counts.
    const MoneyCase cases[] = {
        {"$1,299.99", Kind::Money{1299.99, "USD"}},
        {"CAD 5", Kind::Money{5, "CAD"}},
        {"5 cad", Kind::Money{5, "CAD"}},
        {"¥500", Kind::Money{500, "JPY"}},
        {"€12.50", Kind::Money{12.5, "EUR"}},
        {"12 usd", Kind::Money{12, "USD"}},
        {"£3", Kind::Money{3, "GBP"}},
        {"100 ₹", Kind::Money{100, "INR"}},
        {"Total: $5", Kind::Money{5, "USD"}}, // found anywhere in a short text
        {"5$", std::nullopt},                 // the dollar sign only goes before the amount
        {"5 apples", std::nullopt},
        {"USDEUR 5", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Detector::readMoney(c.text), c.money) << c.text;
}

struct UnitCase {
    const char* text;
    std::optional<std::string> result; // UnitResult::text()
};

TEST(Measures, Units) {
    // Results are rounded to two decimals and lose trailing zeros: 72 °F is 40 * 5 / 9 = 22.22 °C,
    // while -5 °C gives "23", not "23.00". A number right after a letter or a point is refused, so
    // ".5 km" is not taken for 5 km.
    const UnitCase cases[] = {
        {"-5 °C", "23 °F"},          {"72°F", "22.22 °C"},
        {"1,000 ft", "304.8 m"},     {"10 km", "6.21 mi"},
        {"5 kilometres", "3.11 mi"}, {"5 miles", "8.05 km"},
        {"4500 m", "14763.78 ft"},   {"5 kg", "11.02 lb"},
        {"10 lbs", "4.54 kg"},       {"10 cm", "3.94 in"},
        {"2 inches", "5.08 cm"},     {"3 litres", "0.79 gal"},
        {"2 gallons", "7.57 L"},     {"2 Meters", "6.56 ft"},
        {"5 in", std::nullopt}, // "in" and "l" are not unit words of the pattern
        {"2 l", std::nullopt},       {"x5 km", std::nullopt},
        {".5 km", std::nullopt},     {"5 kmh", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto r = Detector::readUnit(c.text);
        // Turns the result into its text only if there is one, so a refused input compares equal
        // to an empty expectation.
        EXPECT_EQ(r ? std::optional(r->text()) : std::nullopt, c.result) << c.text;
    }
    // The stored value keeps its full precision, 6.21371; rounding to 6.21 happens only in text().
    EXPECT_EQ(Detector::readUnit("10 km"), (UnitResult{10 * 0.621371, "mi"}));
}

TEST(Measures, TablesInOrder) {
    EXPECT_EQ(Detector::signs().at("€"), "EUR");
    EXPECT_EQ(Detector::signs().size(), 5u);
    // The indexes below start at 0, so rows[7] is row 8.
    const auto& rows = Detector::units();
    // Rows 8 and 11 accept the bare words the unit pattern never hands them.
    EXPECT_TRUE(rows[7].word.found("in"));
    EXPECT_TRUE(rows[10].word.found("L"));
    EXPECT_EQ(rows[11].target, "L");
}

} // namespace
