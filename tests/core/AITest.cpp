/*
 * Checks how requests to Claude are built and how replies are read back. A task text and a
 * selection go into a JSON body, the reply comes out as a text or a failure, and further readers
 * split that text into replies or dated items. Most tests walk a table of inputs and expected
 * results. Those whose result depends on ICU's default locale or time zone use the AIPinned
 * fixture, because both defaults are shared by the whole process.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>
#include <unicode/locid.h>
#include <unicode/timezone.h>

#include "ai/AI.h"

namespace {

using nlohmann::json;

Instant at(long long unixSeconds) {
    return Instants::fromUnixSeconds(static_cast<double>(unixSeconds));
}

// Thursday 5 March 2026, 09:07 in Berlin.
const Instant kNow = at(1772698020);

// A missing file gives an empty string rather than an error, so a test that uses this has to check
// that something was read from it.
std::string fixture(const char* name) {
    std::ifstream in(std::string(BRISEL_FIXTURES) + "/" + name);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
}

// SetUp pins again before each test of this fixture, so a test may leave another locale or zone
// behind without affecting the next one. Nothing is put back after the last.
class AIPinned : public ::testing::Test {
  protected:
    void SetUp() override { pin("en_US"); }
    // Always sets the zone to Berlin, whatever the locale, so that a loop over locales changes one
    // thing only. adoptDefault takes ownership of the new zone, which is why it is not deleted
    // here.
    static void pin(const char* locale) {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale(locale), status);
        icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("Europe/Berlin"));
    }
};

// --- Failures, request body, reply decoding ---

TEST(AIFailure, MessagesAndEquality) {
    using F = AI::Failure;
    EXPECT_EQ(F::api("Busy").message(), "Busy");
    EXPECT_EQ(F::tooLong().message(), "The selection is too long for AI actions.");
    EXPECT_EQ(F::refused().message(), "Claude declined this request.");
    EXPECT_EQ(F::cutOff().message(), "The reply was cut off.");
    EXPECT_EQ(F::unreadable().message(), "Could not read Claude's reply.");
    // Two api failures are equal only when their texts are too, so the reply table below also
    // compares the wording of a failure.
    EXPECT_EQ(F::api("x"), F::api("x"));
    EXPECT_NE(F::api("x"), F::api("y"));
    EXPECT_NE(F::refused(), F::cutOff());
}

TEST(AIBody, HoldsTheTaskAndTheSelectionBetweenTags) {
    const std::string body = AI::body("Fix it.", "teh cat", false, "claude-haiku-4-5");
    // ordered_json keeps the members in the order they were parsed, so dumping gives back the same
    // bytes only if the body had no spaces or line breaks between tokens. Plain json would sort
    // the keys and the texts could differ for that reason alone.
    EXPECT_EQ(nlohmann::ordered_json::parse(body).dump(), body) << "compact JSON";
    const json expected = {
        {"model", "claude-haiku-4-5"},
        {"max_tokens", 16000},
        {"output_config", {{"effort", "low"}}},
        {"fallbacks", "default"},
        {"system", std::string(AI::system)},
        {"messages", json::array({{{"role", "user"}, {"content", "Fix it.\n\n<text>\nteh cat\n</text>"}}})},
    };
    // Compares content without regard to member order. The expected object has no "stream", so a
    // body built with false must leave that member out, not set it to false.
    EXPECT_EQ(json::parse(body), expected);

    const json streamed = json::parse(AI::body("t", "a </text> b", true, "m"));
    EXPECT_EQ(streamed["stream"], true);
    EXPECT_EQ(streamed["messages"][0]["content"], "t\n\n<text>\na </text> b\n</text>");

    // Ill-formed UTF-8 in a selection must not throw out of the request builder.
    const json broken = json::parse(AI::body("t",
                                             "a\xFF"
                                             "b",
                                             false, "m"));
    // The lone byte FF comes back as U+FFFD, which is EF BF BD in UTF-8. The literal is split
    // before "b" because a hex escape takes every hex digit that follows, and b is one.
    EXPECT_EQ(broken["messages"][0]["content"], "t\n\n<text>\na\xEF\xBF\xBD"
                                                "b\n</text>");
}

// The rows show an order of precedence. An error object wins over everything else, then the stop
// reason, then the content; the status matters only for the wording of an error or when the body
// is no JSON object. So status 500 with good content is still an answer, while an HTML page gives
// "HTTP 502" in one row and unreadable with status 200 in another.
TEST(AIReply, DecodesAnswersAndFailures) {
    using F = AI::Failure;
    struct Case {
        const char* name;
        int status;
        std::string body;
        // Holds either the text or a failure, so one comparison covers both outcomes. Text blocks
        // are joined first and trimmed afterwards: "Hello " and "world\n" give "Hello world", with
        // the inner space kept.
        AI::Answer answer;
    } cases[] = {
        {"text blocks joined and trimmed", 200,
         R"({"content":[{"type":"text","text":"Hello "},{"type":"tool_use"},{"type":"text","text":"world\n"}]})",
         std::string("Hello world")},
        {"end_turn decodes", 200, R"({"stop_reason":"end_turn","content":[{"type":"text","text":"ok"}]})",
         std::string("ok")},
        {"null stop reason ignored", 200, R"({"stop_reason":null,"content":[{"type":"text","text":"ok"}]})",
         std::string("ok")},
        {"object without error decoded whatever the status", 500,
         R"({"content":[{"type":"text","text":"ok"}]})", std::string("ok")},
        {"refusal", 200, R"({"stop_reason":"refusal","content":[{"type":"text","text":"no"}]})",
         F::refused()},
        {"cut off", 200, R"({"stop_reason":"max_tokens","content":[{"type":"text","text":"part"}]})",
         F::cutOff()},
        {"empty object", 200, "{}", F::unreadable()},
        {"empty content", 200, R"({"content":[]})", F::unreadable()},
        {"white space only", 200, R"({"content":[{"type":"text","text":" \n "}]})", F::unreadable()},
        {"content with a non-object", 200, R"({"content":[{"type":"text","text":"a"},"b"]})",
         F::unreadable()},
        {"text of another type skipped", 200,
         R"({"content":[{"type":"text","text":1},{"type":"text","text":"b"}]})", std::string("b")},
        {"key rejected", 401,
         R"({"type":"error","error":{"type":"authentication_error","message":"Key rejected"}})",
         F::api("The API key was not accepted. Key rejected")},
        {"error without message", 400, R"({"error":{"type":"invalid_request_error"}})", F::api("HTTP 400")},
        {"401 without message", 401, R"({"error":{}})", F::api("The API key was not accepted. HTTP 401")},
        {"service message unchanged", 529, R"({"error":{"message":"Busy"}})", F::api("Busy")},
        {"error that is a text is ignored", 200,
         R"({"error":"oops","content":[{"type":"text","text":"fine"}]})", std::string("fine")},
        {"html page, bad gateway", 502, "<html><body>Bad gateway</body></html>",
         F::api("Claude answered with HTTP 502.")},
        {"html page, 200", 200, "<html><body>Bad gateway</body></html>", F::unreadable()},
        {"top-level array", 503, "[]", F::api("Claude answered with HTTP 503.")},
        {"empty body", 200, "", F::unreadable()},
        // Nested far past any reply: refused before it is built, as a body that is no JSON.
        {"error nested a million deep", 500,
         R"({"error":{"message":"Busy"},"x":)" + std::string(1'000'000, '[') + std::string(1'000'000, ']') +
             "}",
         F::api("Claude answered with HTTP 500.")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AI::reply(c.body, c.status), c.answer) << c.name;
}

// The white space at each end of the selection is wrapped around the answer, so replacing the
// selection does not join it to its neighbours. A selection of white space alone has no two ends
// to tell apart, and the answer comes back as it is: "\n\n" with "c" gives "c".
TEST(AIKeepEdges, PutsTheSelectionsWhiteSpaceBack) {
    struct Case {
        const char* name;
        // The Unicode row begins with a no-break space and an em space and ends with a tab and a
        // line separator, so a check for ASCII white space would not be enough.
        std::string selected, answer, result;
    } cases[] = {
        {"both ends", "  teh cat\n", "the cat", "  the cat\n"},
        {"one space each side", " a ", "b", " b "},
        {"no white space at the ends", "a b", "c", "c"},
        {"empty selection", "", "c", "c"},
        {"only line breaks", "\n\n", "c", "c"},
        {"unicode white space", "\xC2\xA0\xE2\x80\x83x\t\xE2\x80\xA8", "y",
         "\xC2\xA0\xE2\x80\x83y\t\xE2\x80\xA8"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AI::keepEdges(c.selected, c.answer), c.result) << c.name;
}

// --- Prompts ---

TEST_F(AIPinned, TaskTextsByAction) {
    // Pins the length of the system prompt in bytes, so that any edit which changes it has to be
    // made here too.
    EXPECT_EQ(AI::system.size(), 387u);
    EXPECT_EQ(*AI::task(Action::aiFix, "German", kNow),
              "Fix spelling, grammar and punctuation. Change nothing else: keep the wording, tone and "
              "meaning. If it "
              "is already correct, return it unchanged.");
    // Language and time both differ between the two calls, which shows that the fix task uses
    // neither.
    EXPECT_EQ(AI::task(Action::aiFix, "German", kNow), AI::task(Action::aiFix, "Japanese", at(0)));
    EXPECT_EQ(*AI::task(Action::aiTranslate, "German", kNow),
              "Translate it into German. If it is already in German, translate it into English instead.");
    EXPECT_EQ(*AI::task(Action::aiTranslate, "English", kNow),
              "Translate it into English. If it is already in English, translate it into English instead.");
    EXPECT_EQ(*AI::task(Action::aiBullets, "", kNow),
              "Turn it into a short list of bullet points, one line each, starting with \"\u2022 \".");

    // Each has_value() adds 0 or 1, so this counts the actions that have a task text. A new action
    // with a prompt changes the total and must be counted here.
    size_t withPrompt = 0;
    for (Action a : Action::allCases())
        withPrompt += AI::task(a, "German", kNow).has_value();
    EXPECT_EQ(withPrompt, 9u);
    // aiAsk has no fixed text because its task is made from the user's own words, by the overload
    // of task that takes a string.
    for (Action a : {Action::aiAsk, Action::sendToClaudeCode, Action::fixInClaudeCode, Action::copy,
                     Action::readingTime})
        EXPECT_FALSE(AI::task(a, "German", kNow)) << a.id();
}

// The date is English on the 24-hour clock in the local zone, whatever the user's locale.
TEST_F(AIPinned, ExtractionTaskShowsTodayAndTheShapeTheReaderExpects) {
    const std::string expected =
        "Find the events, to-dos and contacts in it. Today is 2026-03-05 Thursday 09:07. Reply with JSON "
        "only, in "
        "this shape: {\"events\": [{\"title\": \"\", \"start\": \"YYYY-MM-DDTHH:MM\", \"allDay\": false}], "
        "\"tasks\": [{\"title\": \"\", \"due\": \"YYYY-MM-DD or YYYY-MM-DDTHH:MM or empty\"}], \"contacts\": "
        "[{\"name\": \"\", \"email\": \"\", \"phone\": \"\"}]}. Use empty lists when there are none.";
    // The locales are chosen for their defaults: ICU gives th_TH the Buddhist calendar, where 2026
    // is 2569, and ar_EG may use Arabic digits. A formatter that followed the default locale would
    // put those into the prompt.
    for (const char* locale : {"en_US", "th_TH", "ar_EG", "de_DE"}) {
        pin(locale);
        EXPECT_EQ(AI::task(Action::aiExtract, "German", kNow), expected) << locale;
    }
    // The prompt is read as if it were an answer. This ties the shape asked for to the shape the
    // reader accepts: the sample must parse, and its blank and placeholder values must not turn
    // into items.
    const auto echoed = AI::extracted(expected);
    ASSERT_TRUE(echoed) << "the requested shape must be readable";
    EXPECT_TRUE(echoed->isEmpty());
}

// The instruction is trimmed and put into a fixed sentence, which adds its own full stop after it.
TEST(AIPrompts, FreeInstructionAndReplacement) {
    EXPECT_EQ(
        AI::task(" \n make it formal \n"),
        "Do this with the text: make it formal. If the result is a new version of the text, reply with that "
        "alone.");
    EXPECT_EQ(AI::task("Be brief."), "Do this with the text: Be brief.. If the result is a new version of "
                                     "the text, reply with that alone.");

    for (Action a : Action::allCases()) {
        // The six actions of Action::ai() and aiAsk yield a new version of the text. The other
        // prompts, such as aiReply and aiExtract, produce something that must not overwrite the
        // selection.
        const bool expected = a == Action::aiFix || a == Action::aiRewrite || a == Action::aiShorter ||
                              a == Action::aiTranslate || a == Action::aiSummarize ||
                              a == Action::aiBullets || a == Action::aiAsk;
        EXPECT_EQ(AI::replacesSelection(a), expected) << a.id();
    }
}

// --- Structured answers ---

TEST(AIReplies, SplitAtLinesOfHyphens) {
    // A separator is a line with nothing but hyphens and white space around them, and one hyphen
    // is enough. Pieces are trimmed and blank ones dropped: the first row is cut into four pieces,
    // the third is blank, and three replies remain. "- yes" has other text after the hyphen, so
    // lists stay whole.
    struct Case {
        const char* name;
        std::string answer;
        std::vector<std::string> replies;
    } cases[] = {
        {"three replies, empty run dropped",
         "Sure!\n---\nNo thanks.\n---\n\n---\nMaybe later.",
         {"Sure!", "No thanks.", "Maybe later."}},
        {"padded separator of two hyphens", "One\n  --  \nTwo", {"One", "Two"}},
        {"single hyphen and tabs", "a\n\t-\t\nb\n-----\nc", {"a", "b", "c"}},
        {"list items are no separators", "- yes\n- no", {"- yes\n- no"}},
        {"only separators", "---\n---", {}},
        {"no separator", "  just one\nreply \n", {"just one\nreply"}},
        {"blank", " \n ", {}},
        {"leading and trailing separators", "---\nA\n---", {"A"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AI::replies(c.answer), c.replies) << c.name;
}

// Only a date, or a date and time joined by T, with or without whole seconds, is read. A zone, a
// fraction or a space makes it no date, and 30 February is refused rather than rolled into March.
TEST_F(AIPinned, DatesOfExtractedItems) {
    struct Case {
        const char* text;
        // The flag tells whether a time was given. Without one the instant is the start of that
        // day in the default zone: 1772665200 is 34,200 seconds, or nine and a half hours, before
        // 09:30.
        std::optional<AI::DateValue> date;
        const char* zone = "Europe/Berlin";
    } cases[] = {
        {"2026-03-05T09:30", AI::DateValue{at(1772699400), true}},
        {"2026-03-05T09:30:00", AI::DateValue{at(1772699400), true}},
        {"2026-03-05", AI::DateValue{at(1772665200), false}},
        {"2026-03-05 09:30", std::nullopt},
        {"2026-03-05T09:30Z", std::nullopt},
        {"2026-03-05T09:30:00.5", std::nullopt},
        {"2026-02-30", std::nullopt},
        {"tomorrow", std::nullopt},
        {"", std::nullopt},
        // Wall times a daylight-saving change skips still read, moved past the gap: 02:30 on
        // the night the clocks go forward, and midnight where the day begins at 01:00.
        {"2026-03-29T02:30", AI::DateValue{at(1774747800), true}},
        {"2026-09-06", AI::DateValue{at(1788667200), false}, "America/Santiago"},
        {"2026-09-05", AI::DateValue{at(1788580800), false}, "America/Santiago"},
    };
    for (const auto& c : cases) {
        // AI::date takes no zone and reads wall times in the default one, so the default is set
        // before each call. In the Berlin gap 02:30 becomes 03:30, and in Santiago midnight on 6
        // September becomes 01:00.
        icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone(c.zone));
        EXPECT_EQ(AI::date(c.text), c.date) << c.text << " in " << c.zone;
    }
    pin("en_US");
}

TEST_F(AIPinned, ExtractedFromAFencedAnswer) {
    const auto found = AI::extracted(fixture("ai-extract-answer.txt"));
    ASSERT_TRUE(found) << "missing fixture or unread JSON";
    using E = AI::Extracted;
    // The last member marks an all-day event. "Launch party" falls at 14:00 on 12 March and is
    // still all-day, so the flag does not follow from the time.
    EXPECT_EQ(found->events, (std::vector<E::Event>{
                                 {"Design review", at(1772699400), false},
                                 {"Offsite", at(1773097200), true},
                                 {"Launch party", at(1773320400), true},
                             }));
    // Here the last member means the opposite of the one in an event: true says that a time was
    // given. A to-do without a date is kept, with an empty instant and false.
    EXPECT_EQ(found->tasks, (std::vector<E::ToDo>{
                                {"Send the slides", at(1772699400), true},
                                {"Book a room", std::nullopt, false},
                                {"Order cake", at(1773097200), false},
                            }));
    // One filled field is enough to keep a contact, as the second has a phone number only.
    EXPECT_EQ(found->contacts,
              (std::vector<E::Contact>{{"Ann Lee", "ann@example.com", ""}, {"", "", "+49 30 1234567"}}));
}

// Separates an answer that cannot be read, which gives nothing, from one that is read but holds no
// items.
TEST(AIExtracted, NoneOrEmpty) {
    struct Case {
        const char* name;
        std::string answer;
        // Two objects in one answer cannot be read, as the text from the first brace to the last
        // is not one JSON value. A member of the wrong type counts as an empty list, and a single
        // non-object in an array drops the whole list, even the good "a" before it.
        bool read;
    } cases[] = {
        {"no braces", "Nothing found.", false},
        {"closing brace first", "} and then {", false},
        {"two objects", R"({"events": []} and {"tasks": []})", false},
        {"not json inside", "{not json}", false},
        {"member of the wrong type", R"({"events": "none"})", true},
        {"array with a non-object", R"({"tasks": [{"title": "a"}, 3]})", true},
        {"empty object", "{}", true},
        {"nested too deep to copy",
         R"({"events": [{"title": "a", "x": )" + std::string(100000, '[') + std::string(100000, ']') + "}]}",
         false},
    };
    for (const auto& c : cases) {
        const auto found = AI::extracted(c.answer);
        EXPECT_EQ(found.has_value(), c.read) << c.name;
        if (found) {
            EXPECT_TRUE(found->isEmpty()) << c.name;
        }
    }
}

} // namespace
