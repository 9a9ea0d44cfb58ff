/*
 * Turns a classified kind into one line of text by visiting its variant with a function object
 * that carries the current instant and the display zone. An overload either builds the text or
 * returns none, and a template takes the alternatives that have no overload. Date and clock texts
 * pass through ICU with a fixed en_US locale, so the user's locale does not affect them. A failure
 * reported by ICU gives an empty string.
 */
#include "classifier/Preview.h"

#include <cmath>
#include <memory>

#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>

#include "text/Num.h"
#include "text/Text.h"
#include "text/Url.h"

namespace Detector {
namespace {

// Built on the first call and kept for the rest of the run, so the reference stays valid.
const icu::Locale& enUS() {
    static const icu::Locale locale("en_US");
    return locale;
}

std::string format(const icu::UnicodeString& pattern, Instant instant, const icu::TimeZone& zone) {
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat formatter(pattern, enUS(), status);
    if (U_FAILURE(status)) return {};
    // Without this the formatter would use ICU's default zone. It copies the zone, so the caller
    // keeps its own.
    formatter.setTimeZone(zone);
    icu::UnicodeString out;
    formatter.format(Instants::toUDate(instant), out);
    return Text::u8(out);
}

// The locale arranges the fields of the template in its own order and punctuation.
std::string formatTemplate(const char* skeleton, Instant instant, const icu::TimeZone& zone) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(enUS(), status));
    if (U_FAILURE(status)) return {};
    // The skeleton only names the wanted fields: "EEEMMMdyyyy" becomes a pattern such as "EEE, MMM
    // d, yyyy".
    const icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString(skeleton), status);
    if (U_FAILURE(status)) return {};
    return format(pattern, instant, zone);
}

// Holds the zone by reference, so it must not outlive the call to preview() that creates it.
struct Line {
    Instant now;
    const icu::TimeZone& zone;

    std::optional<std::string> operator()(const Kind::Email& k) const { return k.address; }
    std::optional<std::string> operator()(const Kind::Url& k) const {
        const auto url = Url::parse(k.url);
        if (!url) return std::nullopt;
        const auto host = url->shownHost();
        if (!host || host->empty()) return std::nullopt;
        return host;
    }
    std::optional<std::string> operator()(const Kind::Color& k) const { return k.formats.rgb; }
    std::optional<std::string> operator()(const Kind::Duration& k) const {
        return "timer for " + durationText(k.seconds);
    }
    std::optional<std::string> operator()(const Kind::Date& k) const {
        return formatTemplate(k.hasTime ? "EEEMMMdyyyyhmma" : "EEEMMMdyyyy", k.date, zone);
    }
    std::optional<std::string> operator()(const Kind::Time& k) const {
        const auto at = k.time.instant(now);
        if (!at) return std::nullopt;
        return "your time " + clock(*at, zone);
    }
    std::optional<std::string> operator()(const Kind::Money& k) const {
        return Num::format(k.amount) + " " + k.code;
    }
    std::optional<std::string> operator()(const Kind::Unit& k) const { return "= " + k.result.text(); }
    std::optional<std::string> operator()(const Kind::Math& k) const { return "= " + Num::format(k.value); }
    std::optional<std::string> operator()(const Kind::Address& k) const { return k.address; }
    std::optional<std::string> operator()(const Kind::Long& k) const { return readingTime(k.words); }
    std::optional<std::string> operator()(const Kind::Phone& k) const { return k.number; }
    // A plain overload beats this template, so it only gets the other alternatives. A new kind
    // therefore compiles without an overload and shows no line.
    template <class Other> std::optional<std::string> operator()(const Other&) const { return std::nullopt; }
};

} // namespace

std::optional<std::string> preview(const Kind& kind, Instant now, const icu::TimeZone& zone) {
    return std::visit(Line{now, zone}, kind.value);
}

std::string durationText(int64_t seconds) {
    if (seconds <= 0) return {};
    std::string out;
    const auto add = [&](int64_t n, const char* unit) {
        out += (out.empty() ? "" : " ") + std::to_string(n) + unit;
    };
    // Each part is left out when zero: 5400 gives 1 h, then 1800 / 60 = 30 min and no seconds,
    // while 3605 gives "1 h 5 s". Hours are not folded into days.
    if (seconds >= 3600) add(seconds / 3600, " h");
    if (seconds % 3600 >= 60) add(seconds % 3600 / 60, " min");
    if (seconds % 60 >= 1) add(seconds % 60, " s");
    return out;
}

std::string clock(Instant instant, const icu::TimeZone& zone) {
    return format(icu::UnicodeString("EEE h:mm a zzz"), instant, zone);
}

std::string readingTime(int64_t words) {
    // Rounds up, so 230 words give 1 and the "under" text, while 231 give 2. "1 min read" never
    // appears.
    const double minutes = std::ceil(static_cast<double>(words) / 230.0);
    if (minutes <= 1) return "under 1 min read";
    return std::to_string(static_cast<int64_t>(minutes)) + " min read";
}

} // namespace Detector
