/*
 * Reads colours, durations, money and unit quantities out of text and converts them to plain
 * values. Each reader runs its own pattern, takes the captured groups and gives up with none when
 * a part does not read. The patterns and tables are function-local statics, built on first use and
 * shared by later calls. A pattern and the code that interprets its groups or words have to change
 * together.
 */
#include "classifier/DetectorMeasures.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "text/Num.h"
#include "text/Text.h"

std::array<std::pair<std::string, std::string>, 3> ColorFormats::all() const {
    return {{{"HEX", hex}, {"RGB", rgb}, {"HSL", hsl}}};
}

namespace Detector {

namespace {

// Rounds halves away from zero.
long rounded(double v) {
    return std::lround(v);
}

// An integer of ASCII digits only; the patterns' \d also takes digits of other scripts,
// which do not read as numbers.
std::optional<long> asciiInteger(std::string_view s) {
    // Nine digits stay below one billion, so the sum fits even a 32-bit long.
    if (s.empty() || s.size() > 9) return std::nullopt;
    long n = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
    }
    return n;
}

} // namespace

// Works from the hex digits to 8-bit channels and then to HSL. For "#f80" the digits become
// "ff8800", the channels 255, 136 and 0, and the last form "hsl(32, 100%, 50%)".
ColorFormats colour(std::string_view hex) {
    std::string digits(hex.substr(hex.starts_with('#') ? 1 : 0));
    if (Text::length(digits) == 3) {
        std::string doubled;
        for (const std::string& c : Text::characters(digits))
            doubled += c + c;
        digits = doubled;
    }
    unsigned long value = 0;
    bool reads = !digits.empty();
    for (char c : digits) {
        const int d = (c >= '0' && c <= '9')   ? c - '0'
                      : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                      : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                               : -1;
        // The bound is tested before multiplying, so the value never exceeds 0xFFFFFFFF and cannot
        // wrap where unsigned long has 32 bits.
        if (d < 0 || value > 0xFFFFFFFul) {
            reads = false;
            break;
        }
        value = value * 16 + static_cast<unsigned long>(d);
    }
    // Drops the prefix read before a bad digit, so the channels are all 0 instead of half a
    // number.
    if (!reads) value = 0;
    const int R = static_cast<int>((value >> 16) & 0xFF);
    const int G = static_cast<int>((value >> 8) & 0xFF);
    const int B = static_cast<int>(value & 0xFF);

    const double r = R / 255.0, g = G / 255.0, b = B / 255.0;
    const double max = std::max({r, g, b}), min = std::min({r, g, b});
    const double d = max - min;
    const double L = (max + min) / 2;
    double H = 0, S = 0;
    // Greys have no spread and keep hue and saturation at 0. A positive spread also keeps the
    // lightness strictly between 0 and 1, so neither division below has a zero divisor.
    if (d > 0) {
        S = d / (1 - std::fabs(2 * L - 1)) * 100;
        double hue = 0;
        if (max == r)
            hue = std::fmod((g - b) / d, 6);
        else if (max == g)
            hue = (b - r) / d + 2;
        else
            hue = (r - g) / d + 4;
        H = hue * 60;
        // When red is the largest channel and blue exceeds green, the hue comes out negative:
        // "#ff0080" gives about -30, which wraps to 330.
        if (H < 0) H += 360;
    }
    ColorFormats out;
    out.hex = "#" + Text::uppercased(digits);
    out.rgb = "rgb(" + std::to_string(R) + ", " + std::to_string(G) + ", " + std::to_string(B) + ")";
    out.hsl = "hsl(" + std::to_string(rounded(H)) + ", " + std::to_string(rounded(S)) + "%, " +
              std::to_string(rounded(L * 100)) + "%)";
    return out;
}

const Rx& duration() {
    static const Rx rx(R"(^(\d{1,3})\s?(s|secs?|seconds?|m|mins?|minutes?|h|hrs?|hours?)$)");
    return rx;
}

// Groups 1 to 3 are sign, code and amount when the currency leads; 4 to 6 are amount, sign and
// code when it follows. "$" is accepted only in front.
const Rx& money() {
    static const Rx rx(R"((?:([$€£₹¥])|\b(USD|EUR|GBP|INR|CAD|AUD|JPY))\s?(\d[\d,]*(?:\.\d+)?))"
                       R"(|(\d[\d,]*(?:\.\d+)?)\s?(?:([€£₹¥])|(USD|EUR|GBP|INR|CAD|AUD|JPY)\b))");
    return rx;
}

// The closing lookahead stops a short unit from matching inside a longer word, so "5 minutes" is
// read neither as miles nor as metres. The lookbehind refuses a minus sign that follows a digit:
// "3-5 km" yields 5 km, not -5.
const Rx& unit() {
    static const Rx rx(
        R"((?<![\w.])(-?\d[\d,]*(?:\.\d+)?)\s?(°\s?[cf]|kilomet(?:er|re)s?|km|miles?|mi|kilos?|kg)"
        R"(|pounds?|lbs?|cm|inch(?:es)?|feet|ft|met(?:er|re)s?|m|litres?|liters?|gallons?|gal)(?![a-z]))");
    return rx;
}

const std::map<std::string, std::string, std::less<>>& signs() {
    static const std::map<std::string, std::string, std::less<>> table = {
        {"$", "USD"}, {"€", "EUR"}, {"£", "GBP"}, {"₹", "INR"}, {"¥", "JPY"}};
    return table;
}

// The rows and the words of unit() must agree: a word that the pattern captures but no row matches
// makes readUnit return none.
const std::array<UnitRow, 12>& units() {
    static const std::array<UnitRow, 12> table = {{
        {Rx(R"(^(km|kilomet(er|re)s?)$)"), "mi", [](double n) { return n * 0.621371; }},
        {Rx(R"(^(mi|miles?)$)"), "km", [](double n) { return n / 0.621371; }},
        {Rx(R"(^(kg|kilos?)$)"), "lb", [](double n) { return n * 2.204623; }},
        {Rx(R"(^(lbs?|pounds?)$)"), "kg", [](double n) { return n / 2.204623; }},
        {Rx(R"(^°\s?c$)"), "°F", [](double n) { return n * 1.8 + 32; }},
        {Rx(R"(^°\s?f$)"), "°C", [](double n) { return (n - 32) / 1.8; }},
        {Rx(R"(^cm$)"), "in", [](double n) { return n / 2.54; }},
        {Rx(R"(^(in|inch(es)?)$)"), "cm", [](double n) { return n * 2.54; }},
        {Rx(R"(^(ft|feet)$)"), "m", [](double n) { return n * 0.3048; }},
        {Rx(R"(^(m|met(er|re)s?)$)"), "ft", [](double n) { return n / 0.3048; }},
        {Rx(R"(^(l|lit(er|re)s?)$)"), "gal", [](double n) { return n / 3.785411; }},
        {Rx(R"(^(gal|gallons?)$)"), "L", [](double n) { return n * 3.785411; }},
    }};
    return table;
}

std::optional<int64_t> readDuration(std::string_view core) {
    // The whole text is three digits, a space and a unit word: a few dozen bytes at most,
    // whatever the script of the digits. Longer texts are not converted for a sure miss.
    if (core.size() > 64) return std::nullopt;
    const auto hit = duration().first(core);
    if (!hit || !hit->groups[1] || !hit->groups[2]) return std::nullopt;
    const auto count = asciiInteger(*hit->groups[1]);
    if (!count || *count <= 0) return std::nullopt;
    const std::string word = Text::lowercased(*hit->groups[2]);
    // The first letter is enough, because the pattern admits only words for seconds, minutes and
    // hours: "2 hrs" gives 7200.
    const int64_t multiplier = word.starts_with('h') ? 3600 : word.starts_with('m') ? 60 : 1;
    return *count * multiplier;
}

// Only the first match is tried. "€20" fills groups 1 and 3, and "20 eur" fills groups 4 and 6;
// both give 20 with the code EUR.
std::optional<Kind::Money> readMoney(std::string_view text) {
    const auto hit = money().first(text);
    if (!hit) return std::nullopt;
    const Rx::Match& g = hit->groups;
    const std::string amountText = g[3] ? *g[3] : g[4] ? *g[4] : std::string();
    const auto amount = Num::parse(amountText);
    if (!amount) return std::nullopt;
    const std::optional<std::string>& sign = g[1] ? g[1] : g[5];
    std::string code;
    if (const auto it = sign ? signs().find(*sign) : signs().end(); it != signs().end())
        code = it->second;
    else
        code = Text::uppercased(g[2] ? *g[2] : g[6] ? *g[6] : std::string("USD"));
    return Kind::Money{*amount, code};
}

// Takes the first match only; a number that fails to parse ends the reading. "50 °F" goes through
// (50 - 32) / 1.8 and gives 10 °C.
std::optional<UnitResult> readUnit(std::string_view text) {
    const auto hit = unit().first(text);
    if (!hit || !hit->groups[1] || !hit->groups[2]) return std::nullopt;
    const auto n = Num::parse(*hit->groups[1]);
    if (!n) return std::nullopt;
    for (const UnitRow& row : units())
        if (row.word.found(*hit->groups[2])) return UnitResult{row.convert(*n), row.target};
    return std::nullopt;
}

} // namespace Detector
