/*
 * Runs a table of patterns over the text, turns each pattern's first readable hit into a calendar
 * day relative to `now`, and keeps the hit that starts earliest. A clock time next to that date is
 * joined to it, and a time that comes earlier but does not belong to the date becomes a time
 * today. Reading happens in two stages: the patterns match loosely, then the read functions check
 * the numbers and give none for what is no real day or time. The result becomes an instant at the
 * end, in the written offset or else the default time zone.
 */
#include "classifier/DateRecognizer.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <unicode/datefmt.h>
#include <unicode/gregocal.h>
#include <unicode/regex.h>
#include <unicode/simpletz.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include "classifier/DetectorDates.h"
#include "text/Num.h"
#include "text/Rx.h"

namespace DateRecognizer {
namespace {

// Holds exactly one capture group, so the patterns that embed it can count on fixed group numbers.
// monthOf() later needs only the first three letters.
const std::string kMonth = "(jan(?:uary)?|feb(?:ruary)?|mar(?:ch)?|apr(?:il)?|may|june?|july?|aug(?:ust)?|"
                           "sep(?:t(?:ember)?)?|oct(?:ober)?|nov(?:ember)?|dec(?:ember)?)";
// Abbreviated weekdays only in front of a written date: bare "sat" or "sun" are ordinary words.
const std::string kWeekdayPrefix =
    "(?:(?:mon|tue|tues|wed|thu|thurs|fri|sat|sun)\\.?|monday|tuesday|wednesday|"
    "thursday|friday|saturday|sunday),?\\s+";
// Has no capture group, and the ending is not checked against the number.
const std::string kOrdinal = "(?:st|nd|rd|th)?";

// Only keys of four or three characters get into the pattern; other lengths are left out.
std::string zonesAlternation() {
    std::string out;
    // Detector::time() already orders its keys; here the same rule: longer first.
    for (size_t len : {4u, 3u})
        for (const auto& [key, hours] : Detector::offsets())
            if (key.size() == len) out += (out.empty() ? "" : "|") + key;
    return out;
}

// Groups: hour, minute, second, am/pm letter, zone.
std::string timePattern() {
    // Minutes, seconds, am/pm and zone are all optional, so a bare "7" matches and readClock() has
    // to decide about it. The look-ahead after "m" keeps "3 among" from being read as 3 am.
    return "(\\d{1,2})(?::(\\d{2}))?(?::(\\d{2}))?(?!\\d)(?:\\s?([ap])\\.?m(?![a-z])\\.?)?(?:\\s?(z(?![a-z])|"
           "[+-]\\d{2}:?"
           "\\d{2}(?!\\d)|\\b(?:" +
           zonesAlternation() + ")\\b))?";
}

// The shape tells readDate() which group holds what, so a change to the groups of a pattern needs
// the same change in its case there.
enum class Shape { Iso, YearFirst, Numeric, NoYear, DayMonth, MonthDay, Relative, Weekday, Period };

struct DatePattern {
    Shape shape;
    Rx rx;
};

// Built once, on first use. The order matters only when two hits have the same start and length:
// the earlier entry then stays, because better() asks for a strictly longer one.
const std::vector<DatePattern>& datePatterns() {
    static const std::vector<DatePattern> patterns = [] {
        std::vector<DatePattern> p;
        // Ends with "no digit follows" and not with a word boundary, because in "2026-03-05T14:30"
        // the T comes directly after the day.
        p.push_back({Shape::Iso, Rx("\\b(\\d{4})-(\\d{1,2})-(\\d{1,2})(?!\\d)")});
        // A full stop may follow, as at the end of a sentence, but not a separator with another
        // digit: "2026/3/5/7" is no date.
        p.push_back({Shape::YearFirst, Rx("\\b(\\d{4})[/.](\\d{1,2})[/.](\\d{1,2})(?![\\d/.]\\d)")});
        // The \2 asks for the same separator twice, so "3/5-2026" does not match. The look-behind
        // stops a match from starting inside a longer chain of numbers.
        p.push_back({Shape::Numeric,
                     Rx("(?<![\\d/.-])(\\d{1,2})([/.-])(\\d{1,2})\\2(\\d{4}|\\d{2})(?![\\d/.-]?\\d)")});
        // "12/25", "25/12": the next such day. Not with dots or hyphens, which are decimals
        // and ranges as often.
        p.push_back({Shape::NoYear, Rx("(?<![\\d/.,-])(\\d{1,2})/(\\d{1,2})(?![\\d/.,-]?\\d)(?!/)")});
        // Groups: day, month, optional year. The weekday in front lengthens the range but has no
        // group, so it is not compared with the date.
        p.push_back({Shape::DayMonth, Rx("\\b(?:" + kWeekdayPrefix + ")?(\\d{1,2})" + kOrdinal +
                                         "\\s+(?:of\\s+)?" + kMonth + "\\b\\.?(?:,?\\s+(\\d{4})(?!\\d))?")});
        // Groups: month, day, optional year. The look-ahead for a colon keeps the hour of "May
        // 10:30" from being taken as a day.
        p.push_back({Shape::MonthDay, Rx("\\b(?:" + kWeekdayPrefix + ")?" + kMonth + "\\b\\.?\\s+(\\d{1,2})" +
                                         kOrdinal + "(?![\\d:])\\b(?:,?\\s+(\\d{4})(?!\\d))?")});
        p.push_back({Shape::Relative, Rx("\\b(today|tonight|tomorrow)\\b")});
        // An abbreviated weekday counts before a clock time ("Fri 10:00 PST"), which would
        // otherwise be read as a time today.
        p.push_back(
            {Shape::Weekday, Rx("\\b(?:(next|this|last)\\s+)?((?:monday|tuesday|wednesday|thursday|"
                                "friday|saturday|sunday)\\b|(?:mon|tue|tues|wed|thu|thurs|fri|sat|sun)\\b"
                                "\\.?(?=,?\\s+(?:at\\s+)?\\d{1,2}(?::\\d{2}|\\s?[ap]\\.?m(?![a-z]))))")});
        p.push_back({Shape::Period, Rx("\\b(next|this)\\s+(week|month)\\b")});
        return p;
    }();
    return patterns;
}

// The look-behind refuses amounts and the tails of longer numbers or words, such as the 10 in "$10
// am". There is no "at" group here, so the clock groups start at 1.
const Rx& standaloneTime() {
    static const Rx rx("(?<![\\d:.,$€£₹\\w])" + timePattern());
    return rx;
}

// A time right after the date: "at 3pm", ", 14:30", "T14:30:00Z". Group 1 is the "at".
const Rx& timeAfter() {
    // Anchored because it is given only the text behind the date. In "March 5, 7 people" it
    // matches the 7, which readClock() then refuses for lack of minutes, am/pm or "at". The clock
    // groups start at 2.
    static const Rx rx("^(?:T|\\s*,?\\s*(at\\s+|@\\s*)?)" + timePattern());
    return rx;
}

// What may stand between a leading time and its date: "3pm tomorrow", "10:00 on Friday".
const Rx& timeBeforeGap() {
    static const Rx rx("^\\s*,?\\s*(?:on\\s+)?$");
    return rx;
}

// "noon" and "midnight" stand for clock times after a date ("Friday at noon") or before one.
const Rx& clockWordAfter() {
    static const Rx rx("^\\s*,?\\s*(?:at\\s+)?(noon|midday|midnight)\\b");
    return rx;
}

// The same words anywhere in the text, for a noon that stands before its date or alone.
const Rx& clockWord() {
    static const Rx rx("\\b(?:at\\s+)?(noon|midday|midnight)\\b");
    return rx;
}

// Whether the reader writes the day before the month, from the short date form of the
// default locale ("12/25/26" in en_US, "25/12/2026" in en_GB).
bool readerPutsDayFirst() {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateFormat> f(icu::DateFormat::createDateInstance(icu::DateFormat::kShort));
    const auto* simple = dynamic_cast<const icu::SimpleDateFormat*>(f.get());
    // Without a pattern to look at, a null formatter included, the month is taken to come first.
    if (!simple) return false;
    icu::UnicodeString pattern;
    simple->toPattern(pattern);
    (void)status;
    // "M/d/yy" has M at 0 and d at 2, so the month comes first; "dd/MM/y" has d at 0 and M at 3,
    // so the day does.
    const int32_t d = pattern.indexOf(u'd'), m = pattern.indexOf(u'M');
    return d >= 0 && m >= 0 && d < m;
}

// A time of day on the 24-hour clock. An empty offset means the default time zone; hadAmPm says
// the hour is final and "tonight" must not move it.
struct Clock {
    int hour = 0;
    int minute = 0;
    int second = 0;
    bool hadAmPm = false;
    std::optional<int32_t> offsetSeconds;
};

// A group that took no part in the match reads as no number.
std::optional<int> readInt(const std::optional<std::string>& s) {
    return s ? Num::digits(*s) : std::nullopt;
}

// Gives seconds east of UTC: "+05:30" becomes 5 * 3600 + 30 * 60 = 19800. The zone must not be
// empty, which readClock() checks before the call.
std::optional<int32_t> readZone(const std::string& zone) {
    const std::string z = Text::uppercased(zone);
    if (z == "Z") return 0;
    if (z[0] == '+' || z[0] == '-') {
        // \d also takes digits of other scripts ("+٠٥:٣٠"); those are no offset.
        std::string digits;
        for (char c : z.substr(1))
            if (c != ':') digits += c;
        if (digits.size() != 4 || digits.find_first_not_of("0123456789") != std::string::npos)
            return std::nullopt;
        const int h = (digits[0] - '0') * 10 + (digits[1] - '0');
        const int m = (digits[2] - '0') * 10 + (digits[3] - '0');
        // The clocks furthest ahead of UTC run at +14.
        if (h > 14 || m > 59) return std::nullopt;
        return (z[0] == '-' ? -1 : 1) * (h * 3600 + m * 60);
    }
    if (const auto hours = Detector::offset(z)) return static_cast<int32_t>(*hours * 3600);
    return std::nullopt;
}

// Groups start at `g`: hour, minute, second, am/pm, zone. A bare hour counts only after "at".
// \d also matches digits of other scripts; those read as no number, so as no time or date.
std::optional<Clock> readClock(const Rx::Match& m, size_t g, bool afterAt) {
    const auto hour = readInt(m[g]);
    if (!hour) return std::nullopt;
    Clock c;
    c.hadAmPm = m[g + 3] && !m[g + 3]->empty();
    if (!m[g + 1] && !c.hadAmPm && !afterAt) return std::nullopt;
    // Digits that cannot be read become 99, which the range test below refuses together with real
    // values above 59.
    c.minute = m[g + 1] ? readInt(m[g + 1]).value_or(99) : 0;
    c.second = m[g + 2] ? readInt(m[g + 2]).value_or(99) : 0;
    if (c.minute > 59 || c.second > 59) return std::nullopt;
    if (c.hadAmPm) {
        if (*hour < 1 || *hour > 12) return std::nullopt;
        // 12 counts as 0 before the afternoon's 12 hours are added: 12 am is 0, 12 pm is 12 and 3
        // pm is 15.
        c.hour = (Text::lowercased(*m[g + 3]) == "p" ? 12 : 0) + (*hour == 12 ? 0 : *hour);
    } else {
        if (*hour > 23) return std::nullopt;
        c.hour = *hour;
    }
    if (m[g + 4] && !m[g + 4]->empty()) {
        c.offsetSeconds = readZone(*m[g + 4]);
        // A zone that was written but cannot be read drops the whole time, since reading it as
        // local time would give a wrong instant.
        if (!c.offsetSeconds) return std::nullopt;
    }
    return c;
}

struct Day {
    int year = 0;
    int month = 0; // 1-12
    int day = 0;
};

// One fixed view of `now` in the default time zone, shared by the whole search. The day and
// weekday are read from `cal`, which stays set to `now`.
struct Calendar {
    std::unique_ptr<icu::GregorianCalendar> cal;
    Day today;
    int weekday = 1; // 1 Sunday ... 7 Saturday
};

std::optional<Calendar> calendarAt(Instant now) {
    UErrorCode status = U_ZERO_ERROR;
    auto cal = std::make_unique<icu::GregorianCalendar>(icu::TimeZone::createDefault(), status);
    if (U_FAILURE(status)) return std::nullopt;
    cal->setTime(Instants::toUDate(now), status);
    // The pointer starts out null because the fields are still read through the local `cal`, which
    // is moved in afterwards. ICU counts months from 0, hence the + 1.
    Calendar c{nullptr,
               {cal->get(UCAL_YEAR, status), cal->get(UCAL_MONTH, status) + 1, cal->get(UCAL_DATE, status)},
               cal->get(UCAL_DAY_OF_WEEK, status)};
    if (U_FAILURE(status)) return std::nullopt;
    c.cal = std::move(cal);
    return c;
}

bool isLeap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// The month must be 1 to 12, as it indexes the table; valid() tests that first.
int daysIn(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeap(year) ? 29 : days[month - 1];
}

bool valid(const Day& d) {
    return d.year >= 1 && d.year <= 9999 && d.month >= 1 && d.month <= 12 && d.day >= 1 &&
           d.day <= daysIn(d.year, d.month);
}

// Three letters decide, so "Sept" and "September" both give 9. An unknown word gives 0, which no
// later check accepts as a month.
int monthOf(const std::string& word) {
    static const char* names[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                  "jul", "aug", "sep", "oct", "nov", "dec"};
    const std::string w = Text::lowercased(word).substr(0, 3);
    for (int i = 0; i < 12; ++i)
        if (w == names[i]) return i + 1;
    return 0;
}

// Numbers the days like Calendar::weekday, Sunday being 1, so that the two can be subtracted.
int weekdayOf(const std::string& word) {
    static const char* names[] = {"sun", "mon", "tue", "wed", "thu", "fri", "sat"};
    const std::string w = Text::lowercased(word).substr(0, 3);
    for (int i = 0; i < 7; ++i)
        if (w == names[i]) return i + 1;
    return 0;
}

// `digits` is the length as written. Two-digit years split at 70: 69 is 2069 and 70 is 1970.
int twoDigitYear(int y, size_t digits) {
    return digits == 2 ? (y < 70 ? 2000 + y : 1900 + y) : y;
}

// Works on a clone so that the shared calendar stays at `now`. ICU carries over month and year
// ends: one day after 31 January is 1 February.
Day shifted(const Calendar& c, int days) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> k(c.cal->clone());
    k->add(UCAL_DATE, days, status);
    return {k->get(UCAL_YEAR, status), k->get(UCAL_MONTH, status) + 1, k->get(UCAL_DATE, status)};
}

// Strict: a day is not before itself, which lets withoutYear() return today.
bool before(const Day& a, const Day& b) {
    return a.year != b.year ? a.year < b.year : a.month != b.month ? a.month < b.month : a.day < b.day;
}

// A day without a year is the next one on or after today.
std::optional<Day> withoutYear(const Calendar& c, int month, int day) {
    if (month < 1 || month > 12) return std::nullopt;
    // Four years ahead are tried for the sake of 29 February: asked in 2026, it skips 2026 and
    // 2027 and gives 2028. A day such as 31 April fits no year and gives none.
    for (int y = c.today.year; y <= c.today.year + 4; ++y) {
        const Day d{y, month, day};
        if (valid(d) && !before(d, c.today)) return d;
    }
    return std::nullopt;
}

struct Reading {
    Day day;
    bool tonight = false;
};

// Turns the groups of one hit into a day. None means the hit is no real date, and first() goes on
// to the same pattern's next hit.
std::optional<Reading> readDate(Shape shape, const Rx::Match& m, const Calendar& c) {
    switch (shape) {
    case Shape::Iso:
    case Shape::YearFirst: {
        const auto y = readInt(m[1]), mo = readInt(m[2]), d = readInt(m[3]);
        if (!y || !mo || !d || !valid({*y, *mo, *d})) return std::nullopt;
        return Reading{{*y, *mo, *d}};
    }
    case Shape::Numeric: {
        const auto a0 = readInt(m[1]), b0 = readInt(m[3]), y0 = readInt(m[4]);
        if (!a0 || !b0 || !y0) return std::nullopt;
        const int a = *a0, b = *b0;
        // "1.2.3" is a version, not 1 February 2003: dotted dates need a four-digit year.
        if (*m[2] == "." && m[4]->size() == 2) return std::nullopt;
        const int y = twoDigitYear(*y0, m[4]->size());
        // Month first as in en_US, but day first with dots or when the first number is no month.
        const bool dayFirst = *m[2] == "." || a > 12;
        // "3/5/2026" is 5 March, while "25/12/2026" is 25 December because 25 can be no month.
        const Day d = dayFirst ? Day{y, b, a} : Day{y, a, b};
        if (!valid(d)) return std::nullopt;
        return Reading{d};
    }
    case Shape::NoYear: {
        const auto a = readInt(m[1]), b = readInt(m[2]);
        if (!a || !b) return std::nullopt;
        const bool dayFirst = readerPutsDayFirst();
        // "3/4" is 4 March for a reader who puts the month first and 3 April for one who puts the
        // day first.
        if (auto d = withoutYear(c, dayFirst ? *b : *a, dayFirst ? *a : *b)) return Reading{*d};
        return std::nullopt;
    }
    case Shape::Period: {
        // Next week begins on its Monday, next month on its first day.
        const bool next = Text::lowercased(*m[1]) == "next";
        if (Text::lowercased(*m[2]) == "week") {
            if (!next) return Reading{c.today};
            // (weekday + 5) % 7 counts the days since Monday. On a Wednesday (4) that is 2, so
            // next Monday is 5 days off; on a Monday it is 0, giving a full 7.
            return Reading{shifted(c, 7 - (c.weekday + 5) % 7)};
        }
        if (!next) return Reading{c.today};
        // December gives 12 % 12 + 1 = 1, and the year goes up with it.
        const int month = c.today.month % 12 + 1;
        return Reading{{c.today.year + (month == 1 ? 1 : 0), month, 1}};
    }
    case Shape::DayMonth:
    case Shape::MonthDay: {
        const bool dm = shape == Shape::DayMonth;
        const auto day0 = readInt(m[dm ? 1 : 2]);
        if (!day0) return std::nullopt;
        const int day = *day0;
        const int month = monthOf(*m[dm ? 2 : 1]);
        if (m[3] && !m[3]->empty()) {
            const auto year = readInt(m[3]);
            if (!year) return std::nullopt;
            const Day d{*year, month, day};
            if (!valid(d)) return std::nullopt;
            return Reading{d};
        }
        if (auto d = withoutYear(c, month, day)) return Reading{*d};
        return std::nullopt;
    }
    case Shape::Relative: {
        const std::string w = Text::lowercased(*m[1]);
        return Reading{shifted(c, w == "tomorrow" ? 1 : 0), w == "tonight"};
    }
    case Shape::Weekday: {
        const int target = weekdayOf(*m[2]);
        const std::string mod = m[1] ? Text::lowercased(*m[1]) : "";
        // From 0 to 6 days ahead, so today's own weekday means today. On a Wednesday (4), Friday
        // (6) is 2 days off and Monday (2) is 5. "This" changes nothing.
        int delta = (target - c.weekday + 7) % 7;
        if (mod == "next") {
            // The given day of next week, weeks starting on Monday.
            const auto mondayIndex = [](int wd) { return (wd + 5) % 7; };
            // On a Wednesday, next Friday is 7 - 2 + 4 = 9 days off; on a Sunday, next Monday is 7
            // - 6 + 0 = 1.
            delta = 7 - mondayIndex(c.weekday) + mondayIndex(target);
        } else if (mod == "last") {
            // On a Wednesday, last Friday is 5 days back. The same weekday would give 0 and is
            // moved back a full week.
            delta = -((c.weekday - target + 7) % 7);
            if (delta == 0) delta = -7;
        }
        return Reading{shifted(c, delta)};
    }
    }
    return std::nullopt;
}

// With a written offset, both the day and the time are read in that offset, so the local day of
// the result can differ.
std::optional<Instant> instantOf(const Day& d, const std::optional<Clock>& clock, bool tonight) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::TimeZone> tz;
    if (clock && clock->offsetSeconds)
        tz =
            std::make_unique<icu::SimpleTimeZone>(*clock->offsetSeconds * 1000, icu::UnicodeString(u"Fixed"));
    else
        tz.reset(icu::TimeZone::createDefault());
    // The calendar takes ownership of the zone, hence the release.
    icu::GregorianCalendar cal(tz.release(), status);
    if (U_FAILURE(status)) return std::nullopt;
    // A time that the change to summer time skips becomes the first valid one after the gap: 2:30
    // becomes 3:00 where clocks jump from 2 to 3.
    cal.setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
    int hour = 12, minute = 0, second = 0; // noon keeps an all-day date on its day in nearby zones
    if (clock) {
        hour = clock->hour;
        minute = clock->minute;
        second = clock->second;
        // "Tonight at 9" means 21:00, while a stated am or pm, or an hour from 12 on, is kept.
        if (tonight && !clock->hadAmPm && hour < 12) hour += 12;
    } else if (tonight) {
        // "Tonight" alone is set to 20:00, but hasTime stays false in the result because it
        // depends on the clock only.
        hour = 20;
    }
    // A new calendar holds the current time; without clearing, its milliseconds would remain in
    // the result.
    cal.clear();
    cal.set(d.year, d.month - 1, d.day, hour, minute, second);
    const UDate t = cal.getTime(status);
    if (U_FAILURE(status)) return std::nullopt;
    return Instants::fromUDate(t);
}

// Every match with its range, searched over the whole text so that look-behinds and word
// boundaries see what comes before.
std::vector<Rx::Hit> hits(const Rx& rx, const icu::UnicodeString& text) {
    std::vector<Rx::Hit> out;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> m(rx.re().matcher(text, status));
    if (U_FAILURE(status)) return out;
    // Limits the work of the regex engine on a hard text. When it runs out, find() fails and the
    // hits collected so far are returned.
    m->setTimeLimit(200, status);
    while (m->find(status) && U_SUCCESS(status)) {
        Rx::Hit hit{
            {static_cast<int32_t>(m->start(status)), static_cast<int32_t>(m->end(status) - m->start(status))},
            {}};
        for (int32_t g = 0; g <= m->groupCount(); ++g) {
            const int32_t s = m->start(g, status), e = m->end(g, status);
            // A negative start marks a group that took no part. It still gets an empty entry, so
            // that the indexes match the group numbers of the pattern.
            if (s < 0)
                hit.groups.emplace_back(std::nullopt);
            else
                hit.groups.emplace_back(Text::u8(text, {s, e - s}));
        }
        if (U_FAILURE(status)) break;
        out.push_back(std::move(hit));
    }
    return out;
}

// Midnight is hour 0 of the named day, so "Friday at midnight" is the start of Friday.
Clock clockOf(const std::string& word) {
    Clock c;
    c.hour = Text::lowercased(word) == "midnight" ? 0 : 12;
    c.hadAmPm = true; // "tonight at noon" stays noon
    return c;
}

// A possible result. One made from a time alone has no date until first() gives it today's.
struct Candidate {
    Text::Range16 range;
    std::optional<Reading> date;
    std::optional<Clock> clock;
};

// The earliest start wins, then the longer range: in "Friday 5 March" the whole date beats the
// bare weekday that starts at the same place.
bool better(const Candidate& a, const std::optional<Candidate>& b) {
    if (!b) return true;
    if (a.range.start != b->range.start) return a.range.start < b->range.start;
    return a.range.length > b->range.length;
}

} // namespace

std::optional<Match> first(const icu::UnicodeString& text, Instant now) {
    const auto cal = calendarAt(now);
    if (!cal) return std::nullopt;

    // The first date that reads, with a time that follows it.
    std::optional<Candidate> best;
    for (const auto& p : datePatterns()) {
        for (const auto& hit : hits(p.rx, text)) {
            Candidate c{hit.range, readDate(p.shape, hit.groups, *cal), {}};
            if (!c.date) continue;
            if (const auto after = timeAfter().first(text.tempSubString(c.range.end()))) {
                const bool afterAt = after->groups[1] && !after->groups[1]->empty();
                // The range grows only if the clock reads. Adding the length is enough because the
                // match begins right at the end of the date.
                if ((c.clock = readClock(after->groups, 2, afterAt))) c.range.length += after->range.length;
            }
            if (!c.clock)
                if (const auto word = clockWordAfter().first(text.tempSubString(c.range.end()))) {
                    c.clock = clockOf(*word->groups[1]);
                    c.range.length += word->range.length;
                }
            if (better(c, best)) best = c;
            // Later hits of this pattern start further right and could not be better.
            break;
        }
    }

    // The first clock time: on its own it is a time today; right before a date it is that date's time.
    std::vector<Candidate> times;
    // Passing false for "at" means a lone hour does not count here; it needs minutes or am/pm.
    for (const auto& hit : hits(standaloneTime(), text))
        if (auto clock = readClock(hit.groups, 1, false)) {
            times.push_back({hit.range, std::nullopt, clock});
            break;
        }
    if (const auto word = clockWord().first(text))
        times.push_back({word->range, std::nullopt, clockOf(*word->groups[1])});
    std::sort(times.begin(), times.end(),
              [](const Candidate& a, const Candidate& b) { return a.range.start < b.range.start; });
    // Only the earliest time is looked at, as the loop ends after one pass. It works on a copy.
    for (Candidate t : times) {
        // "3pm tomorrow" has the time at 0 to 3 and the date at 4 to 12 with a blank between, so
        // the joined range is 0 to 12. A date that already has a time keeps it.
        if (best && best->range.start >= t.range.end() && !best->clock &&
            timeBeforeGap().found(text.tempSubString(t.range.end(), best->range.start - t.range.end()))) {
            best->clock = t.clock;
            best->range = {t.range.start, best->range.end() - t.range.start};
        } else if (better(t, best)) {
            t.date = Reading{cal->today};
            best = t;
        }
        break;
    }

    if (!best) return std::nullopt;
    // The date is set by now: date hits without one were skipped, and a winning time was given
    // today's.
    const auto instant = instantOf(best->date->day, best->clock, best->date->tonight);
    if (!instant) return std::nullopt;
    return Match{best->range, *instant, best->clock.has_value()};
}

// The range in the result still counts UTF-16 units, not bytes of the text passed in.
std::optional<Match> first(std::string_view text, Instant now) {
    return first(Text::u16(text), now);
}

} // namespace DateRecognizer
