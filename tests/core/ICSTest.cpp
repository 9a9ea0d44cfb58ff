#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <unicode/locid.h>
#include <unicode/timezone.h>

#include "records/ICS.h"

namespace {

const Instant kNow = Instants::fromUnixSeconds(1772618400); // 2026-03-04 10:00 UTC

class ICSFile : public ::testing::Test {
  protected:
    void SetUp() override {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale("de_DE"), status);
        // adoptDefault takes ownership of the new zone, so nothing here deletes it.
        icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("Europe/Berlin"));
    }

    // Splits only at CRLF, so a lone CR or LF stays inside its entry, where a test can find it.
    // "a\r\nb\r\n" gives "a" and "b"; an empty text gives an empty list.
    static std::vector<std::string> lines(const std::string& text) {
        std::vector<std::string> out;
        size_t from = 0;
        for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", from)) {
            out.push_back(text.substr(from, at - from));
            from = at + 2;
        }
        // Text after the last CRLF is not put into the result, so without this check it would go
        // unnoticed. It has to be an EXPECT, as ASSERT works only in functions that return void.
        EXPECT_EQ(from, text.size()) << "text does not end with CRLF";
        return out;
    }
};

TEST_F(ICSFile, TimedEventIsOneHourInUtc) {
    // The start is 11:30 on Berlin clocks but must be written as 10:30 with a Z. The end is not
    // passed in: it is one hour after the start. The false asks for an event with a time, not an
    // all-day one.
    const std::string text = ICS::event("Lunch", Instants::fromUnixSeconds(1772706600), false, kNow,
                                        "8F14E45F-CEEA-467F-A0E6-1F1B8E6D2C3A");
    EXPECT_EQ(text, "BEGIN:VCALENDAR\r\n"
                    "VERSION:2.0\r\n"
                    "PRODID:-//Brisel//EN\r\n"
                    "BEGIN:VEVENT\r\n"
                    "UID:8F14E45F-CEEA-467F-A0E6-1F1B8E6D2C3A\r\n"
                    "DTSTAMP:20260304T100000Z\r\n"
                    "DTSTART:20260305T103000Z\r\n"
                    "DTEND:20260305T113000Z\r\n"
                    "SUMMARY:Lunch\r\n"
                    "END:VEVENT\r\n"
                    "END:VCALENDAR\r\n");
}

TEST_F(ICSFile, EndsRollOverMonthsAndYears) {
    // 23:30 UTC on 31 January ends in February.
    const auto timed = lines(ICS::event("x", Instants::fromUnixSeconds(1769902200), false, kNow, "u"));
    // A timed event with a one-line title has 11 lines. The assertion stops the test before an
    // index can run past a shorter result.
    ASSERT_EQ(timed.size(), 11u);
    EXPECT_EQ(timed[6], "DTSTART:20260131T233000Z");
    EXPECT_EQ(timed[7], "DTEND:20260201T003000Z");

    // Local midnight of 31 December in Berlin is still 30 December in UTC: days are local.
    const auto allDay = lines(ICS::event("x", Instants::fromUnixSeconds(1798671600), true, kNow, "u"));
    ASSERT_EQ(allDay.size(), 11u);
    EXPECT_EQ(allDay[6], "DTSTART;VALUE=DATE:20261231");
    // In iCalendar the end date is exclusive, so an event that lasts all of 31 December ends on 1
    // January of the next year.
    EXPECT_EQ(allDay[7], "DTEND;VALUE=DATE:20270101");
}

// Whatever the title holds, it stays one SUMMARY line: line breaks of every kind become
// "\n" and control characters are dropped, so it cannot start a property of its own.
TEST_F(ICSFile, TitleIsEscapedIntoOneLine) {
    // Several strings are split after a hex escape because such an escape takes in every hex digit
    // that follows: "\x0Bb" would be read as one escape, not as a control character and a "b".
    struct Case {
        const char* name;
        std::string title, summary;
    } cases[] = {
        {"text specials", "a, b; c\\ d\ne", "SUMMARY:a\\, b\\; c\\\\ d\\ne"},
        {"crlf is one break", "Lunch\r\nATTENDEE:mailto:x@example.com",
         "SUMMARY:Lunch\\nATTENDEE:mailto:x@example.com"},
        {"lone cr", "a\rEND:VEVENT", "SUMMARY:a\\nEND:VEVENT"},
        {"other line breaks",
         "a\x0B"
         "b\x0C"
         "c\xC2\x85"
         "d\xE2\x80\xA8"
         "e\xE2\x80\xA9"
         "f",
         "SUMMARY:a\\nb\\nc\\nd\\ne\\nf"},
        {"controls dropped, tab kept",
         "a\x07"
         "b\x1B"
         "c\x7F"
         "d\xC2\x80"
         "e\tf",
         "SUMMARY:abcde\tf"},
        {"emoji sequences kept", "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB party",
         "SUMMARY:\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB party"},
    };
    for (const auto& c : cases) {
        const auto got = lines(ICS::event(c.title, kNow, false, kNow, "u"));
        ASSERT_EQ(got.size(), 11u) << c.name;
        EXPECT_EQ(got[8], c.summary) << c.name;
        // The summary is at index 8 and the end of the event must follow directly, which shows
        // that the title added no line of its own.
        EXPECT_EQ(got[9], "END:VEVENT") << c.name;
        for (const auto& line : got)
            EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << c.name;
    }
}

TEST_F(ICSFile, ToDosCarryTheirDueDateAndWithATimeAnAlarm) {
    const Instant due = Instants::fromUnixSeconds(1772706600); // 2026-03-05 10:30 UTC
    // To-dos come without a calendar wrapper. The title is escaped in two places, the summary and
    // the alarm's description, and the alarm goes off at the due time itself.
    EXPECT_EQ(lines(ICS::todo("Call Ana; bring\nEND:VTODO", due, true, kNow, "U1")),
              (std::vector<std::string>{
                  "BEGIN:VTODO", "UID:U1", "DTSTAMP:20260304T100000Z",
                  "SUMMARY:Call Ana\\; bring\\nEND:VTODO", "DUE:20260305T103000Z", "BEGIN:VALARM",
                  "ACTION:DISPLAY", "DESCRIPTION:Call Ana\\; bring\\nEND:VTODO",
                  "TRIGGER;VALUE=DATE-TIME:20260305T103000Z", "END:VALARM", "END:VTODO"}));
    EXPECT_EQ(lines(ICS::todo("Call", due, false, kNow, "U2"))[4], "DUE;VALUE=DATE:20260305");
    // Without a due date, what remains is the begin line, UID, stamp, summary and end line.
    EXPECT_EQ(lines(ICS::todo("Call", std::nullopt, false, kNow, "U3")).size(), 5u);
}

TEST(ICS, TitleFromSelection) {
    // An empty line is skipped, but a line of spaces is taken and trimmed to nothing, which gives
    // the default title. Trimming comes before the cut: 40 letters, 50 spaces and "é" make 91
    // characters, and the first 80 keep 40 trailing spaces.
    struct Case {
        const char* name;
        std::string text, title;
    } cases[] = {
        {"first line trimmed", "  Team sync \nRoom 4", "Team sync"},
        {"empty lines skipped", "\n\r\n\u2028Dinner", "Dinner"},
        {"blank first line gives the default", "   \nLater text", "New event"},
        {"no-break spaces trimmed", "\xC2\xA0\tCall\xE2\x80\x83", "Call"},
        {"empty", "", "New event"},
        {"cut to 80 characters", std::string(120, 'x'), std::string(80, 'x')},
        {"cut counts characters", std::string(40, 'a') + std::string(50, ' ') + "\xC3\xA9",
         std::string(40, 'a') + std::string(40, ' ')},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ICS::title(c.text), c.title) << c.name;
}

} // namespace
