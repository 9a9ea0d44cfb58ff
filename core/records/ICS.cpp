/*
 * Writes calendar events and tasks as iCalendar text and picks a title from selected text. Both
 * writers collect unterminated property lines first and add the line ends in one final loop.
 * Moments with a time are written in UTC, while whole days are written as dates in ICU's default
 * zone. Titles are escaped on their way into a property, so callers pass them raw.
 */
#include "records/ICS.h"

#include <memory>
#include <optional>
#include <vector>

#include <unicode/gregocal.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/uchar.h>

#include "text/Text.h"

namespace ICS {

namespace {

std::string format(const char* pattern, const icu::TimeZone& zone, UDate when) {
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat formatter(icu::UnicodeString(pattern), icu::Locale("en_US_POSIX"), status);
    if (U_FAILURE(status)) return {};
    // en_US_POSIX uses the Gregorian calendar; the zone is the only thing to set.
    formatter.setTimeZone(zone);
    icu::UnicodeString out;
    formatter.format(when, out);
    return Text::u8(out);
}

std::string utcStamp(UDate when) {
    // The Z is a quoted literal that marks the stamp as UTC, so it is true only because the zone
    // passed is GMT. ICU owns that zone, and it must not be deleted.
    return format("yyyyMMdd'T'HHmmss'Z'", *icu::TimeZone::getGMT(), when);
}

std::string localDay(UDate when) {
    // createDefault() hands over a new object, which is why this zone is owned here and the GMT
    // one is not.
    const std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
    return format("yyyyMMdd", *zone, when);
}

// The same local time one calendar day later; none when the calendar cannot form it.
std::optional<UDate> nextDay(UDate when) {
    UErrorCode status = U_ZERO_ERROR;
    // Uses ICU's default zone, the same one localDay() formats in, so both agree on where a day
    // begins.
    icu::GregorianCalendar calendar(status);
    if (U_FAILURE(status)) return std::nullopt;
    calendar.setTime(when, status);
    // Adds a calendar day and not 24 hours. On a 25-hour day, midnight plus 24 hours would be
    // 23:00 of the same date, and the event would end on the day it starts.
    calendar.add(UCAL_DATE, 1, status);
    const UDate next = calendar.getTime(status);
    // One check is enough, because ICU calls do nothing once the status holds a failure.
    if (U_FAILURE(status)) return std::nullopt;
    return next;
}

bool isLineBreak(char32_t c) {
    return Text::isNewline(c);
}

// TEXT escaping; every kind of line break becomes "\n" and other control characters are
// dropped, so that a title cannot end the property and start one of its own.
std::string escaped(std::string_view title) {
    std::u32string out;
    const std::u32string cps = Text::codePoints(title);
    for (size_t i = 0; i < cps.size(); ++i) {
        const char32_t c = cps[i];
        if (c == '\\' || c == ';' || c == ',') {
            out += U'\\';
            out += c;
        } else if (isLineBreak(c)) {
            // Takes CR LF as one break, so that it gives one "\n" and not two.
            if (c == '\r' && i + 1 < cps.size() && cps[i + 1] == '\n') ++i;
            out += U"\\n";
        } else if (c == '\t' || u_charType(static_cast<UChar32>(c)) != U_CONTROL_CHAR) {
            out += c;
        }
    }
    return Text::fromCodePoints(out);
}

bool isSpaceSeparator(char32_t c) {
    // Tab is a control character in Unicode, not a space separator, so it needs its own test.
    return c == '\t' || u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR;
}

} // namespace

std::string event(std::string_view title, Instant start, bool allDay, Instant now, std::string_view uid) {
    const UDate from = Instants::toUDate(start);
    std::string dtStart, dtEnd;
    if (allDay) {
        const std::string day = localDay(from);
        const auto next = nextDay(from);
        dtStart = "DTSTART;VALUE=DATE:" + day;
        // If no next day can be formed, the end falls back to the start day.
        dtEnd = "DTEND;VALUE=DATE:" + (next ? localDay(*next) : day);
    } else {
        dtStart = "DTSTART:" + utcStamp(from);
        // UDate counts milliseconds, so this adds 3,600,000 of them: a start at 143000Z ends at
        // 153000Z.
        dtEnd = "DTEND:" + utcStamp(from + 3600.0 * 1000.0);
    }
    const std::string lines[] = {
        "BEGIN:VCALENDAR",
        "VERSION:2.0",
        "PRODID:-//Brisel//EN",
        "BEGIN:VEVENT",
        "UID:" + std::string(uid),
        "DTSTAMP:" + utcStamp(Instants::toUDate(now)),
        dtStart,
        dtEnd,
        "SUMMARY:" + escaped(title),
        "END:VEVENT",
        "END:VCALENDAR",
    };
    std::string out;
    for (const auto& line : lines)
        out += line + "\r\n";
    return out;
}

std::string todo(std::string_view title, std::optional<Instant> due, bool hasTime, Instant now,
                 std::string_view uid) {
    std::vector<std::string> lines = {
        "BEGIN:VTODO",
        "UID:" + std::string(uid),
        "DTSTAMP:" + utcStamp(Instants::toUDate(now)),
        "SUMMARY:" + escaped(title),
    };
    if (due && hasTime) {
        const std::string at = utcStamp(Instants::toUDate(*due));
        lines.push_back("DUE:" + at);
        // The alarm is a nested component, so it has to go in before END:VTODO. Its trigger is the
        // same absolute moment as the due time.
        lines.insert(lines.end(), {"BEGIN:VALARM", "ACTION:DISPLAY", "DESCRIPTION:" + escaped(title),
                                   "TRIGGER;VALUE=DATE-TIME:" + at, "END:VALARM"});
    } else if (due) {
        lines.push_back("DUE;VALUE=DATE:" + localDay(Instants::toUDate(*due)));
    }
    lines.push_back("END:VTODO");
    std::string out;
    for (const auto& line : lines)
        out += line + "\r\n";
    return out;
}

std::string title(std::string_view text) {
    const std::u32string cps = Text::codePoints(text);
    size_t begin = 0;
    while (begin < cps.size()) {
        size_t end = begin;
        while (end < cps.size() && !isLineBreak(cps[end]))
            ++end;
        // Empty lines are passed over, including the one that seems to lie between CR and LF. A
        // line of spaces alone ends the search and gives the fallback title.
        if (end > begin) {
            size_t b = begin, e = end;
            while (b < e && isSpaceSeparator(cps[b]))
                ++b;
            while (e > b && isSpaceSeparator(cps[e - 1]))
                --e;
            if (b == e) break;
            return Text::prefix(Text::fromCodePoints(std::u32string_view(cps).substr(b, e - b)), 80);
        }
        begin = end + 1;
    }
    return "New event";
}

} // namespace ICS
