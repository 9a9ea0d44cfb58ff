/*
 * Converts between numbers and short texts, with ICU writing them and strict hand checks around
 * the reading. The writers fall back to a plain standard-library form when ICU fails, so they
 * return digits rather than an error.
 */
#include "text/Num.h"

#include <cctype>
#include <charconv>
#include <clocale>
#include <cstdlib>
#include <locale.h>

#include <unicode/numberformatter.h>

namespace Num {

std::string format(double value) {
    using namespace icu::number;
    UErrorCode status = U_ZERO_ERROR;
    const FormattedNumber formatted = NumberFormatter::withLocale(icu::Locale("en_US_POSIX"))
                                          .grouping(UNUM_GROUPING_OFF)
                                          .precision(Precision::minMaxFraction(0, 2))
                                          .roundingMode(UNUM_ROUND_HALFUP)
                                          .formatDouble(value, status);
    std::string out;
    if (U_SUCCESS(status)) formatted.toString(status).toUTF8String(out);
    if (U_SUCCESS(status) && !out.empty()) return out;
    // The shortest form that reads back as the same double fits well within 64 characters, so the
    // error code needs no test.
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, res.ptr);
}

std::optional<double> parse(std::string_view text) {
    std::string s;
    s.reserve(text.size());
    for (char c : text)
        if (c != ',') s += c;
    // strtod skips leading white space by itself, so it has to be refused here. The test runs
    // after the commas are gone: ", 5" is refused too.
    if (s.empty() || std::isspace(static_cast<unsigned char>(s.front()))) return std::nullopt;
    static locale_t c_locale = newlocale(LC_ALL_MASK, "C", nullptr);
    char* end = nullptr;
    const double v = strtod_l(s.c_str(), &end, c_locale);
    // Refuses "12abc" and "12 ", and also text with no number at all, where end stays at the
    // start.
    if (end != s.c_str() + s.size()) return std::nullopt;
    return v;
}

std::optional<int> digits(std::string_view text) {
    if (text.empty() || text.size() > 4) return std::nullopt;
    int v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        // "205" goes 2, 20, 205; four digits reach at most 9999, so v cannot overflow.
        v = v * 10 + (c - '0');
    }
    return v;
}

std::string compact(int64_t value, std::optional<std::string_view> locale) {
    using namespace icu::number;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale where = locale ? icu::Locale(std::string(*locale).c_str()) : icu::Locale::getDefault();
    const FormattedNumber formatted =
        NumberFormatter::withLocale(where).notation(Notation::compactShort()).formatInt(value, status);
    std::string out;
    if (U_SUCCESS(status)) formatted.toString(status).toUTF8String(out);
    if (U_SUCCESS(status) && !out.empty()) return out;
    return std::to_string(value);
}

} // namespace Num
