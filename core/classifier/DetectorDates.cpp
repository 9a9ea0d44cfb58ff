/*
 * Finds clock times and dates in short text. The zone table feeds both the clock-time pattern and
 * the offset lookup, so a zone added there is recognised and converted alike. findTime turns
 * pattern matches into checked ZonedTime values, and findDateAndTime uses the same search as a
 * cheap test before running DateRecognizer. ZonedTime::instant then places a clock time on the
 * current day of its zone.
 */
#include "classifier/DetectorDates.h"
#include "text/Num.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include <unicode/gregocal.h>
#include <unicode/simpletz.h>
#include <unicode/timezone.h>

#include "classifier/DateRecognizer.h"
#include "text/Text.h"

namespace Detector {

const std::vector<std::pair<std::string, double>>& offsets() {
    static const std::vector<std::pair<std::string, double>> table = {
        {"UTC", 0},  {"GMT", 0},   {"EST", -5}, {"EDT", -4},  {"CST", -6},  {"CDT", -5},
        {"MST", -7}, {"MDT", -6},  {"PST", -8}, {"PDT", -7},  {"BST", 1},   {"CET", 1},
        {"CEST", 2}, {"IST", 5.5}, {"JST", 9},  {"AEST", 10}, {"AEDT", 11},
    };
    return table;
}

// The match is exact and case-sensitive: "EST" gives -5 and "est" gives nothing, which is why
// readTime upper-cases the zone first.
std::optional<double> offset(std::string_view zone) {
    for (const auto& [key, hours] : offsets())
        if (key == zone) return hours;
    return std::nullopt;
}

const Rx& time() {
    static const Rx rx = [] {
        auto keys = offsets();
        // Longer keys first, so "AEST" is not read as "EST".
        std::stable_sort(keys.begin(), keys.end(),
                         [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
        std::string joined;
        for (const auto& [key, hours] : keys)
            joined += (joined.empty() ? "" : "|") + key;
        // The lookbehind keeps prices and the tails of longer numbers out: neither "$5" nor the
        // "23" of "123" can start a time.
        return Rx(
            "(?<![\\d:.,$€£₹])(\\d{1,2})(?::(\\d{2}))?(?!\\d)(?:\\s?([ap])\\.?m(?![a-z])\\.?)?(?:\\s?\\b(" +
            joined + ")\\b)?");
    }();
    return rx;
}

const Rx& dateWords() {
    static const Rx rx(
        "\\b(today|tomorrow|tonight|mon|tue|wed|thu|fri|sat|sun|jan|feb|mar|apr|may|jun|jul|aug|sep|"
        "oct|nov|dec)[a-z]*\\b|\\d{1,4}[/-]\\d{1,2}|\\b(?:noon|midday|midnight|(?:next|this)\\s+week)\\b");
    return rx;
}

namespace {

std::optional<int> readInt(const std::optional<std::string>& s) {
    return s ? Num::digits(*s) : std::nullopt;
}

// Turns one pattern match into 24-hour time, or none when the numbers are out of range or nothing
// but an hour was written.
std::optional<ZonedTime> readTime(const Rx::Match& m) {
    const auto hour = readInt(m[1]);
    if (!hour) return std::nullopt;
    const std::string ampm = m[3] ? Text::lowercased(*m[3]) : "";
    std::optional<std::string> zone;
    if (m[4] && !m[4]->empty()) zone = Text::uppercased(*m[4]);
    int minute = 0;
    if (m[2]) {
        minute = readInt(m[2]).value_or(0);
        if (minute > 59) return std::nullopt;
    } else if (ampm.empty() && !zone) {
        return std::nullopt; // a bare number is no time
    }
    int h = *hour;
    if (!ampm.empty()) {
        if (h < 1 || h > 12) return std::nullopt;
        // Twelve counts as zero before the afternoon offset is added: "12 am" gives 0, "12 pm"
        // gives 12 and "5 pm" gives 17.
        h = (ampm == "p" ? 12 : 0) + (h == 12 ? 0 : h);
    } else if (h >= 24) {
        return std::nullopt;
    }
    return ZonedTime{h, minute, zone};
}

} // namespace

std::optional<ZonedTime> findTime(std::string_view text) {
    // An invalid candidate does not end the search: in "25:00 or 14:30" the first is refused and
    // the second returned.
    for (const auto& m : time().matches(text))
        if (auto t = readTime(m)) return t;
    return std::nullopt;
}

std::optional<std::pair<Instant, bool>> findDateAndTime(std::string_view text, Instant now) {
    const icu::UnicodeString u = Text::u16(text);
    if (!dateWords().found(u) && !findTime(text)) return std::nullopt;
    const auto hit = DateRecognizer::first(u, now);
    // The hit must fill at least half of the text: 10 units pass in a text of 20 but not in one of
    // 21.
    if (!hit || hit->range.length * 2 < u.length()) return std::nullopt;
    return std::pair{hit->instant, hit->hasTime};
}

std::optional<Instant> findDate(std::string_view text, Instant now) {
    if (const auto found = findDateAndTime(text, now)) return found->first;
    return std::nullopt;
}

} // namespace Detector

std::optional<Instant> ZonedTime::instant(Instant now) const {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::TimeZone> tz;
    if (zone) {
        const auto hours = Detector::offset(*zone);
        if (!hours) return std::nullopt;
        const auto seconds = static_cast<int32_t>(*hours * 3600);
        // SimpleTimeZone takes milliseconds, so IST at 5.5 hours becomes 19800 seconds and then
        // 19,800,000.
        tz = std::make_unique<icu::SimpleTimeZone>(seconds * 1000, icu::UnicodeString::fromUTF8(*zone));
    } else {
        tz.reset(icu::TimeZone::createDefault());
    }
    if (!tz) return std::nullopt;
    // The calendar adopts the zone, hence release() rather than get(), which would free it twice.
    icu::GregorianCalendar cal(tz.release(), status);
    if (U_FAILURE(status)) return std::nullopt;
    // Loading `now` first supplies the calendar day in the chosen zone; the clock fields set below
    // then replace its time of day.
    cal.setTime(Instants::toUDate(now), status);
    // A wall-clock time inside a daylight-saving gap becomes the first time after it.
    cal.setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
    cal.set(UCAL_HOUR_OF_DAY, hour);
    cal.set(UCAL_MINUTE, minute);
    cal.set(UCAL_SECOND, 0);
    cal.set(UCAL_MILLISECOND, 0);
    const UDate t = cal.getTime(status);
    if (U_FAILURE(status)) return std::nullopt;
    return Instants::fromUDate(t);
}
