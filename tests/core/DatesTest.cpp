/*
 * Checks how clock times and dates are found in text and turned into instants. findTime reads a
 * time with an optional zone, ZonedTime places it on a day, DateRecognizer finds the first date
 * with its position, and findDate decides whether a text as a whole counts as a date. Results
 * depend on the current time, the locale and the zone, so all three are pinned, and instants are
 * compared as wall-clock texts.
 */
#include <gtest/gtest.h>

#include "Pinned.h"

#include <memory>

#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include "classifier/DateRecognizer.h"
#include "classifier/DetectorDates.h"
#include "text/Text.h"

namespace {

// The tables below rely on this being Wednesday 4 March 2026 in Berlin.
const Instant kNow = kPinnedNow;

class Dates : public ::testing::Test {
  protected:
    PinnedLocaleAndZone pinned{"en_US", "Europe/Berlin"};
    // The instant as a wall-clock text in the pinned zone.
    static std::string local(Instant t, const char* zone = "Europe/Berlin") {
        UErrorCode status = U_ZERO_ERROR;
        // The pattern and locale are fixed here, so the expected texts stay the same when a test
        // pins another locale.
        icu::SimpleDateFormat f(icu::UnicodeString("yyyy-MM-dd HH:mm"), icu::Locale("en_US"), status);
        // The formatter takes ownership of the zone, so nothing is deleted here.
        f.adoptTimeZone(icu::TimeZone::createTimeZone(zone));
        icu::UnicodeString out;
        f.format(Instants::toUDate(t), out);
        return Text::u8(out);
    }
};

// A number needs minutes, am or pm, or a zone to count as a time: "9 GMT" is one and "7" is not. A
// zone must end where the word ends, so "3pm ESTATE" keeps the time and drops the zone. A dollar
// or pound sign in front makes it an amount.
TEST_F(Dates, FindTimeReadsClockTimes) {
    struct Case {
        const char* name;
        const char* text;
        // Hour on the 24-hour clock, minute and zone, where an empty zone means that none was
        // written. 12am gives 0 and 12pm gives 12.
        std::optional<ZonedTime> time;
    } cases[] = {
        {"pm", "5pm", ZonedTime{17, 0, {}}},
        {"midnight", "12am", ZonedTime{0, 0, {}}},
        {"noon", "12pm", ZonedTime{12, 0, {}}},
        {"13pm", "13pm", std::nullopt},
        {"dotted pm and zone", "3 p.m. est", ZonedTime{15, 0, "EST"}},
        {"decimal", "9.30", std::nullopt},
        {"minutes over 59", "10:75", std::nullopt},
        {"hour 24", "24:00", std::nullopt},
        {"one-digit minutes", "1:5", std::nullopt},
        {"bare number", "7", std::nullopt},
        {"in a sentence", "The meeting is at 14:00 UTC", ZonedTime{14, 0, "UTC"}},
        {"longer zone first", "10 am AEST", ZonedTime{10, 0, "AEST"}},
        {"dollar", "$3pm", std::nullopt},
        {"pound", "£3pm", std::nullopt},
        {"yen is not a blocker", "¥3pm", ZonedTime{15, 0, {}}},
        {"skips a failing match", "7 then 8:15", ZonedTime{8, 15, {}}},
        {"zone without am/pm", "9 GMT", ZonedTime{9, 0, "GMT"}},
        {"zone in a word", "3pm ESTATE", ZonedTime{15, 0, {}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Detector::findTime(c.text), c.time) << c.name;
}

TEST_F(Dates, ZonedTimeFallsOnTheDayOfNow) {
    // IST is read as India's zone, five and a half hours ahead of UTC, so 15:30 becomes 10:00.
    EXPECT_EQ(local(*ZonedTime{15, 30, "IST"}.instant(kNow), "UTC"), "2026-03-04 10:00");
    EXPECT_EQ(local(*ZonedTime{9, 0, {}}.instant(kNow)), "2026-03-04 09:00");
    // 23:00 PST on 4 March is 07:00 UTC on the 5th. The day is taken in the zone of the time, not
    // in the pinned one.
    EXPECT_EQ(local(*ZonedTime{23, 0, "PST"}.instant(kNow), "UTC"), "2026-03-05 07:00")
        << "the day of now in the zone of the time";
    // An unknown abbreviation gives no instant; it does not fall back to the local zone.
    EXPECT_FALSE((ZonedTime{9, 0, "XYZ"}.instant(kNow)));
}

TEST_F(Dates, ZonedTimeInADaylightSavingGapMovesForward) {
    // Berlin skips 02:00-03:00 on 29 March 2026.
    const Instant sunday = Instants::fromUnixSeconds(1774746000); // 2026-03-29 01:00 UTC
    // The result is the first minute after the gap, not 03:30. The reader of extracted AI dates
    // differs here, as it keeps the half hour.
    EXPECT_EQ(local(*ZonedTime{2, 30, {}}.instant(sunday)), "2026-03-29 03:00");
}

// A date without a time is placed at noon, and "tonight" at 20:00. A date without a year is the
// next one to come: on 4 March "Mar 5" is tomorrow, but "Feb 3" is in 2027. "Friday" is the 6th
// and "next Friday" the one in the following week, the 13th.
TEST_F(Dates, RecognizerReadsDates) {
    struct Case {
        const char* name;
        // Slashes are read month first under en_US, and with a year the order is swapped if there
        // is no such month, as in 25/12/2026. Dots always mean day first here. Short weekday names
        // need a time after them, since "sat down" is no date.
        const char* text;
        const char* local; // nullptr: no date
        // Tells whether the text named a time, not whether the instant has one: "noon" gives true,
        // while "today" gives false although both fall at 12:00.
        bool hasTime;
        // Start and length of the match. In "see you on 6 March!" it starts at 11 and is 7 long,
        // without the exclamation mark.
        Text::Range16 range;
    } cases[] = {
        {"iso", "2026-03-05", "2026-03-05 12:00", false, {0, 10}},
        {"iso with time", "2026-03-05T14:30", "2026-03-05 14:30", true, {0, 16}},
        {"iso in utc", "2026-03-05T14:30:00Z", "2026-03-05 15:30", true, {0, 20}},
        {"us numeric", "3/5/2026", "2026-03-05 12:00", false, {0, 8}},
        {"day first when no month", "25/12/2026", "2026-12-25 12:00", false, {0, 10}},
        {"dotted is day first", "5.3.2026", "2026-03-05 12:00", false, {0, 8}},
        {"dotted version is no date", "1.2.3", nullptr, false, {}},
        {"two-digit year", "3/5/26", "2026-03-05 12:00", false, {0, 6}},
        {"impossible day", "2/30/2026", nullptr, false, {}},
        {"day month year", "5 March 2026", "2026-03-05 12:00", false, {0, 12}},
        {"month day without year is ahead", "Mar 5", "2026-03-05 12:00", false, {0, 5}},
        {"past day rolls to next year", "Feb 3", "2027-02-03 12:00", false, {0, 5}},
        {"ordinal and time", "March 5th at 3pm", "2026-03-05 15:00", true, {0, 16}},
        {"weekday before date", "Fri, Mar 6, 2026", "2026-03-06 12:00", false, {0, 16}},
        {"inside a sentence", "see you on 6 March!", "2026-03-06 12:00", false, {11, 7}},
        {"today", "today", "2026-03-04 12:00", false, {0, 5}},
        {"tomorrow with time", "tomorrow at 9:30", "2026-03-05 09:30", true, {0, 16}},
        {"time before tomorrow", "3pm tomorrow", "2026-03-05 15:00", true, {0, 12}},
        {"tonight", "tonight", "2026-03-04 20:00", false, {0, 7}},
        {"tonight at 9 is evening", "tonight at 9", "2026-03-04 21:00", true, {0, 12}},
        {"weekday ahead", "Friday", "2026-03-06 12:00", false, {0, 6}},
        {"weekday today", "wednesday", "2026-03-04 12:00", false, {0, 9}},
        {"next weekday is next week", "next Friday", "2026-03-13 12:00", false, {0, 11}},
        {"last weekday", "last Wednesday", "2026-02-25 12:00", false, {0, 14}},
        {"bare time is today", "5pm", "2026-03-04 17:00", true, {0, 3}},
        {"time with zone", "Friday 3pm PST", "2026-03-07 00:00", true, {0, 14}},
        {"abbreviated weekday before a time", "Fri 10:00 PST", "2026-03-06 19:00", true, {0, 13}},
        {"abbreviated weekday with full stop", "Mon. at 3pm", "2026-03-09 15:00", true, {0, 11}},
        {"abbreviated weekday before a count", "sat 3 times", nullptr, false, {}},
        {"bare hour after a date is no time", "5 March 2026 10 people", "2026-03-05 12:00", false, {0, 12}},
        {"abbreviated weekday alone is a word", "sat down", nullptr, false, {}},
        {"month word needs a day", "May I", nullptr, false, {}},
        {"nothing", "the 3rd", nullptr, false, {}},
        {"digits of another script", "٢٠٢٦-٠٣-٠٥ ٣:٣٠pm", nullptr, false, {}},
        {"offset in digits of another script", "2026-03-05T14:30+٠٥:٣٠", "2026-03-05 12:00", false, {0, 10}},
        {"offset", "2026-03-05T14:30+05:30", "2026-03-05 10:00", true, {0, 22}},
        {"numeric without year is ahead", "12/25", "2026-12-25 12:00", false, {0, 5}},
        {"numeric without year past today rolls over", "1/15", "2027-01-15 12:00", false, {0, 4}},
        {"numeric without year, no such month", "25/12", nullptr, false, {}},
        {"numeric without year inside a fraction run", "1/2/3/4", nullptr, false, {}},
        {"weekday at noon", "Friday at noon", "2026-03-06 12:00", true, {0, 14}},
        {"midnight before a date", "midnight tomorrow", "2026-03-05 00:00", true, {0, 17}},
        {"noon alone is today", "noon", "2026-03-04 12:00", true, {0, 4}},
        {"next week begins on its monday", "next week", "2026-03-09 12:00", false, {0, 9}},
        {"next month begins on its first", "next month", "2026-04-01 12:00", false, {0, 10}},
    };
    // Zones are converted to the pinned one: Friday 3pm PST is 23:00 UTC, so it reads as midnight
    // on Saturday the 7th. With the offset +05:30, 14:30 is 09:00 UTC and reads as 10:00.
    for (const auto& c : cases) {
        const auto m = DateRecognizer::first(c.text, kNow);
        // For these rows the flag and the range are mere fillers and are not compared.
        if (!c.local) {
            EXPECT_FALSE(m) << c.name;
            continue;
        }
        ASSERT_TRUE(m) << c.name;
        EXPECT_EQ(local(m->instant), c.local) << c.name;
        EXPECT_EQ(m->hasTime, c.hasTime) << c.name;
        EXPECT_EQ(m->range, c.range) << c.name;
    }
}

// A year-less numeric date is read in the reader's order of day and month.
TEST_F(Dates, NumericDatesWithoutYearFollowTheReader) {
    // Without a year the order is never swapped: 25/12 is Christmas Day for en_GB and nothing for
    // en_US, and 12/25 is the reverse. Under de_DE 3/4 is 3 April.
    struct Case {
        const char* locale;
        const char* text;
        const char* local; // nullptr: no date
    } cases[] = {
        {"en_US", "12/25", "2026-12-25 12:00"}, {"en_US", "25/12", nullptr},
        {"en_GB", "25/12", "2026-12-25 12:00"}, {"en_GB", "12/25", nullptr},
        {"de_DE", "3/4", "2026-04-03 12:00"},
    };
    for (const auto& c : cases) {
        // Made anew for each case, before the recogniser runs, because the recogniser takes no
        // locale and reads the default.
        PinnedLocaleAndZone reader{c.locale, "Europe/Berlin"};
        const auto m = DateRecognizer::first(c.text, kNow);
        if (!c.local) {
            EXPECT_FALSE(m) << c.locale << " " << c.text;
            continue;
        }
        ASSERT_TRUE(m) << c.locale << " " << c.text;
        EXPECT_EQ(local(m->instant), c.local) << c.locale << " " << c.text;
    }
}

// Two conditions must hold: the text has a date word or a time in it, and the date found covers at
// least half of the text.
TEST_F(Dates, FindDateNeedsADateWordOrTimeAndHalfTheText) {
    EXPECT_EQ(local(*Detector::findDate("tomorrow", kNow)), "2026-03-05 12:00");
    // 3:30pm EST is 20:30 UTC, so 21:30 in Berlin. The time may stand before the day.
    EXPECT_EQ(local(*Detector::findDate("3:30pm EST Friday", kNow)), "2026-03-06 21:30");
    EXPECT_FALSE(Detector::findDate("the 3rd", kNow));
    // "Friday" is 6 of 46 characters, so the text is a sentence that mentions a date and not a
    // date.
    EXPECT_FALSE(Detector::findDate("shall we talk about it some other time, Friday", kNow))
        << "a date that covers less than half of the text";
    EXPECT_FALSE(Detector::findDate("money", kNow)) << "a date word but no date";
}

// This is only a first filter and lets too much through on purpose: "money" begins with mon,
// "decide" with dec and "sunny" with sun. Whether there is a date is left to the recogniser, which
// finds none in "money".
TEST_F(Dates, DateWordsMatchAnyWordBeginningWithAnAbbreviation) {
    for (const char* t : {"money", "decide", "sunny", "3/5", "2026-03"})
        EXPECT_TRUE(Detector::dateWords().found(t)) << t;
    EXPECT_FALSE(Detector::dateWords().found("the 3rd"));
}

} // namespace
