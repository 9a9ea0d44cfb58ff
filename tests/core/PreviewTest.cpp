/*
 * Checks the short preview line that Detector builds for a classified selection, along with the
 * helpers that word durations and reading times. The fixture pins ICU to German and Berlin but
 * hands each preview a New York zone, so a line that used the defaults would show the wrong
 * language or hour. Most cases build a Kind by hand; the last test starts from plain text and runs
 * detection first. An empty optional means that the kind has no preview.
 */
#include <gtest/gtest.h>

#include "Pinned.h"

#include <memory>

#include <unicode/locid.h>
#include <unicode/timezone.h>

#include "classifier/Detector.h"
#include "classifier/DetectorMeasures.h"
#include "classifier/Preview.h"

namespace {

const Instant kNow = kPinnedNow;

class Preview : public ::testing::Test {
  protected:
    // Previews must not follow the locale.
    PinnedLocaleAndZone pinned{"de_DE", "Europe/Berlin"};
    // Differs from the pinned default on purpose: at kNow it is 05:00 here but 11:00 in Berlin.
    std::unique_ptr<icu::TimeZone> zone{icu::TimeZone::createTimeZone("America/New_York")};
    std::optional<std::string> of(const Kind& k) const { return Detector::preview(k, kNow, *zone); }
};

TEST_F(Preview, DurationText) {
    // Parts that are zero are left out, so 3601 has no minutes. Hours are the largest unit: 90061
    // is 25 * 3600 + 60 + 1 and stays at 25 h. Zero and negative values give an empty text.
    struct Case {
        int64_t seconds;
        const char* text;
    } cases[] = {{5400, "1 h 30 min"},
                 {90, "1 min 30 s"},
                 {3600, "1 h"},
                 {3601, "1 h 1 s"},
                 {45, "45 s"},
                 {0, ""},
                 {-5, ""},
                 {90061, "25 h 1 min 1 s"}};
    for (const auto& c : cases)
        EXPECT_EQ(Detector::durationText(c.seconds), c.text) << c.seconds;
}

TEST_F(Preview, ReadingTime) {
    // The pace is 230 words a minute, rounded up: 231 words already need 2 minutes. Up to and
    // including 230 the text says "under 1 min".
    struct Case {
        int64_t words;
        const char* text;
    } cases[] = {{0, "under 1 min read"},
                 {60, "under 1 min read"},
                 {230, "under 1 min read"},
                 {231, "2 min read"},
                 {2300, "10 min read"}};
    for (const auto& c : cases)
        EXPECT_EQ(Detector::readingTime(c.words), c.text) << c.words;
}

TEST_F(Preview, LinePerKind) {
    // A link shows only its host, with an encoded name turned back into its own script. A link
    // without a host and a time in an unknown zone have nothing to show, like the kinds at the end
    // of the table.
    struct Case {
        const char* name;
        Kind kind;
        std::optional<std::string> line;
    } cases[] = {
        {"email", Kind::Email{"a@b.io"}, "a@b.io"},
        {"link host", Kind::Url{"https://www.example.com/a?b"}, "www.example.com"},
        {"link host in its own script", Kind::Url{"https://xn--r8jz45g.jp/"}, "例え.jp"},
        {"link without host", Kind::Url{"httpfoo"}, std::nullopt},
        {"colour", Kind::Color{Detector::colour("#abc")}, "rgb(170, 187, 204)"},
        {"duration", Kind::Duration{300}, "timer for 5 min"},
        {"money", Kind::Money{1234.5, "EUR"}, "1234.5 EUR"},
        {"unit", Kind::Unit{UnitResult{6.21371, "mi"}}, "= 6.21 mi"},
        {"maths", Kind::Math{5.5}, "= 5.5"},
        {"address", Kind::Address{"10 Downing Street, London"}, "10 Downing Street, London"},
        {"long", Kind::Long{231}, "2 min read"},
        {"phone", Kind::Phone{"+15551234567"}, "+15551234567"},
        {"unknown zone", Kind::Time{ZonedTime{9, 0, "XYZ"}}, std::nullopt},
        {"file", Kind::Path{"/etc/hosts"}, std::nullopt},
        {"word", Kind::Word{"serendipity"}, std::nullopt},
        {"error", Kind::Error{}, std::nullopt},
        {"json", Kind::Json{}, std::nullopt},
        {"text", Kind::Text{}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(of(c.kind), c.line) << c.name;
}

TEST_F(Preview, TimesAndDatesInTheGivenZone) {
    // 15:30 IST is 10:00 UTC, 05:00 in New York.
    const auto line = of(Kind::Time{ZonedTime{15, 30, "IST"}});
    // Stops the test here if there is no line, since the checks below dereference it.
    ASSERT_TRUE(line);
    EXPECT_EQ(line->substr(0, 14), "your time Wed ");
    // New York is still on standard time on 4 March. Looking for single fields leaves out the
    // separators, which can differ between ICU versions.
    EXPECT_NE(line->find("5:00"), std::string::npos) << *line;
    EXPECT_NE(line->find("AM"), std::string::npos) << *line;
    EXPECT_NE(line->find("EST"), std::string::npos) << *line;

    const Instant noonUtc = Instants::fromUnixSeconds(1772798400); // Fri 6 March 2026 12:00 UTC
    // The flag says whether the date came with a time. Noon UTC is 7:00 in New York, and that hour
    // may appear only when the flag is set.
    const auto day = of(Kind::Date{noonUtc, false});
    const auto withTime = of(Kind::Date{noonUtc, true});
    ASSERT_TRUE(day && withTime);
    for (const char* field : {"Fri", "Mar", "6", "2026"}) {
        EXPECT_NE(day->find(field), std::string::npos) << *day;
        EXPECT_NE(withTime->find(field), std::string::npos) << *withTime;
    }
    EXPECT_EQ(day->find("7:00"), std::string::npos) << *day;
    EXPECT_NE(withTime->find("7:00"), std::string::npos) << *withTime;
    EXPECT_NE(withTime->find("AM"), std::string::npos) << *withTime;
}

TEST_F(Preview, OfClassifiedSelections) {
    // Detection and preview have to agree here: "10 km" must be read as a unit before it can be
    // converted, and a link typed without a scheme must still give its host.
    struct Case {
        const char* text;
        const char* line;
    } cases[] = {{"5 min", "timer for 5 min"},
                 {"10 km", "= 6.21 mi"},
                 {"2.5 + 3", "= 5.5"},
                 {"brisel.io/x", "brisel.io"}};
    for (const auto& c : cases)
        EXPECT_EQ(of(Detector::detect(c.text, kNow, {})), c.line) << c.text;
}

} // namespace
