/*
 * Checks the stored records: custom actions, snippets and usage counts. For each kind the tests
 * read JSON from a fixture file or a literal, check which defects make it unreadable, and write it
 * back to see that nothing changes. Snippet matching and expansion, and the daily usage counts
 * with their limit of 100 days, are tested on values built in memory. Dates depend on ICU's
 * default zone, so the fixture sets Berlin for each test and puts the earlier zone back
 * afterwards.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <set>
#include <sstream>

#include <unicode/locid.h>
#include <unicode/timezone.h>

#include "records/CustomAction.h"
#include "records/Snippet.h"
#include "records/Usage.h"

namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

// Reads the file byte for byte; binary mode keeps its line ends as they are. A file that does not
// open gives an empty string, which the decoders report as unreadable, so the test fails at its
// first assertion.
std::string fixture(const char* name) {
    std::ifstream in(std::string(BRISEL_FIXTURES) + "/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// 2026-12-19 15:00 in Berlin (14:00 UTC).
const Instant kNow = Instants::fromUnixSeconds(1797688800);
// A fixed 24 hours, not a calendar day. Counted from 15:00, the autumn clock change moves the
// local hour by one but each step still lands on the date before.
constexpr auto kDay = std::chrono::hours(24);

class RecordsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Must come before adoptDefault, which replaces the default. createDefault returns a copy
        // that the caller owns.
        zone_.reset(icu::TimeZone::createDefault());
        icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("Europe/Berlin"));
        setLocale("en_US");
    }
    void TearDown() override {
        // setDefault copies the zone, so zone_ still owns its object and frees it with the
        // fixture.
        icu::TimeZone::setDefault(*zone_);
        setLocale("en_US");
    }
    static void setLocale(const char* name) {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale(name), status);
    }

  private:
    std::unique_ptr<icu::TimeZone> zone_;
};

// True only if Records::uuid gives the id back unchanged, so an id that it would rewrite into
// another form fails.
bool isUpperUuid(const std::string& id) {
    return Records::uuid(id) == id;
}

} // namespace

// Custom actions

TEST_F(RecordsTest, CustomActionsReadTolerantly) {
    auto list = CustomAction::decodeList(fixture("records-custom-actions.json"));
    ASSERT_TRUE(list.isOk()) << list.error();
    const auto& actions = list.value();
    ASSERT_EQ(actions.size(), 3u);

    EXPECT_EQ(actions[0].name, "Only a name");
    EXPECT_TRUE(isUpperUuid(actions[0].id));
    // Together with the next two checks this gives the defaults: an empty prompt, no steps and the
    // finish "show".
    EXPECT_EQ(actions[0].prompt, "");
    EXPECT_TRUE(actions[0].steps.empty());
    EXPECT_EQ(actions[0].finish, CustomAction::Finish::show);

    EXPECT_EQ(actions[1].id, "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D");
    // "retiredAction" is not among the step choices, yet it is kept. Reading does not filter out
    // step names it does not know.
    EXPECT_EQ(actions[1].steps, (std::vector<std::string>{"aiFix", "retiredAction", "upper"}));
    EXPECT_EQ(actions[1].finish, CustomAction::Finish::copy);

    EXPECT_TRUE(isUpperUuid(actions[2].id));
    EXPECT_EQ(actions[2].prompt, "Be brief.");
    EXPECT_TRUE(actions[2].steps.empty());
    EXPECT_EQ(actions[2].finish, CustomAction::Finish::show);
}

TEST_F(RecordsTest, OneBadCustomActionMakesTheListUnreadable) {
    // A finish is matched by its exact id, so "Show" with a capital is refused. The step list
    // {"aiFix", 3} becomes a JSON array, since its elements are not key and value pairs; the last
    // row needs json::array to be just as clear.
    struct Case {
        const char* name;
        json object;
    } cases[] = {
        {"unknown finish", {{"name", "x"}, {"finish", "Show"}}},
        {"finish not text", {{"name", "x"}, {"finish", 1}}},
        {"no name", {{"prompt", "p"}}},
        {"null name", {{"name", nullptr}}},
        {"name not text", {{"name", 5}}},
        {"id not a uuid", {{"name", "x"}, {"id", "custom:1"}}},
        {"id not text", {{"name", "x"}, {"id", 7}}},
        {"prompt not text", {{"name", "x"}, {"prompt", false}}},
        {"steps not an array", {{"name", "x"}, {"steps", "aiFix"}}},
        {"a step not text", {{"name", "x"}, {"steps", {"aiFix", 3}}}},
        {"not an object", json::array({"x"})},
    };
    for (const auto& c : cases) {
        // The bad entry follows a good one, so the test would notice if the reader skipped bad
        // entries and returned the rest.
        json list = json::array({{{"name", "good"}}, c.object});
        auto decoded = CustomAction::fromJsonList(list);
        EXPECT_TRUE(decoded.isUnreadable()) << c.name;
        EXPECT_FALSE(decoded.error().empty()) << c.name;
    }
}

TEST_F(RecordsTest, StoredListsTellMissingFromUnreadable) {
    // No stored text at all counts as missing. This is a state of its own, apart from text that is
    // there but cannot be read.
    EXPECT_TRUE(CustomAction::decodeList(std::nullopt).isMissing());
    EXPECT_TRUE(Snippet::decodeList(std::nullopt).isMissing());
    EXPECT_TRUE(Usage::decode(std::nullopt).isMissing());
    // The third text is valid JSON of the wrong shape: the lists need an array, and usage needs a
    // "days" key. The last one is cut off in the middle of the array.
    for (const char* text : {"", "not json", "{\"name\":\"x\"}", "[{\"name\":\"x\"},"}) {
        EXPECT_TRUE(CustomAction::decodeList(std::string_view(text)).isUnreadable()) << text;
        EXPECT_TRUE(Snippet::decodeList(std::string_view(text)).isUnreadable()) << text;
        EXPECT_TRUE(Usage::decode(std::string_view(text)).isUnreadable()) << text;
    }
    // An empty list is a proper value, so a user who has removed every action does not get the
    // fallback.
    auto empty = CustomAction::decodeList(std::string_view("[]"));
    ASSERT_TRUE(empty.isOk());
    EXPECT_TRUE(empty.value().empty());
    // The caller's fallback is only for what did not read.
    EXPECT_EQ(CustomAction::decodeList(std::string_view("[5]")).valueOr(CustomAction::examples()).size(), 2u);
}

TEST_F(RecordsTest, CustomActionsWriteEveryKeyAndReadBackTheSame) {
    CustomAction bare("Bare");
    json written = bare.toJson();
    // Default values are written out too, so the stored object has the same five keys however
    // little was set.
    EXPECT_EQ(written, (json{{"id", bare.id},
                             {"name", "Bare"},
                             {"prompt", ""},
                             {"steps", json::array()},
                             {"finish", "show"}}));

    // The second action carries a step name that is not on offer, which must survive writing and
    // reading. The comparison includes the ids, so reading must keep them and not make new ones.
    std::vector<CustomAction> list{
        bare, CustomAction("Chain", "Go", {"aiFix", "retiredAction"}, CustomAction::Finish::replace)};
    auto back = CustomAction::decodeList(std::string_view(CustomAction::encodeList(list)));
    ASSERT_TRUE(back.isOk());
    EXPECT_EQ(back.value(), list);
}

TEST_F(RecordsTest, CustomActionIdentityAndFixedValues) {
    CustomAction a("One");
    // The copy keeps the id, so the comparison below shows that equality looks at the other fields
    // too.
    CustomAction b = a;
    b.name = "Two";
    EXPECT_NE(a, b);
    // Each construction makes a new id, even when the names are the same.
    EXPECT_NE(CustomAction("One").id, CustomAction("One").id);

    const auto& examples = CustomAction::examples();
    ASSERT_EQ(examples.size(), 2u);
    EXPECT_EQ(examples[0].name, "Make it polite");
    EXPECT_EQ(examples[0].prompt, "Rewrite it to sound polite and warm, keeping the meaning.");
    EXPECT_EQ(examples[1].name, "Explain simply");
    EXPECT_EQ(examples[1].prompt, "Explain what it means in plain words a 12 year old would understand.");
    EXPECT_EQ(examples[0].id, CustomAction::examples()[0].id); // fixed for the run
    EXPECT_NE(examples[0].id, examples[1].id);

    // Compared as a list, so the order of the choices is fixed as well as their names.
    std::vector<std::string> steps;
    for (auto s : CustomAction::stepChoices())
        steps.emplace_back(s.id());
    EXPECT_EQ(steps,
              (std::vector<std::string>{"aiFix", "aiRewrite", "aiShorter", "aiTranslate", "aiSummarize",
                                        "aiBullets", "upper", "lower", "title", "trim"}));

    std::vector<std::string> finishes;
    for (auto f : CustomAction::Finish::allCases()) {
        // parse and id must undo each other, because the id is what the stored form holds.
        EXPECT_EQ(CustomAction::Finish::parse(f.id()), f);
        finishes.push_back(std::string(f.id()) + "/" + std::string(f.name()));
    }
    EXPECT_EQ(finishes, (std::vector<std::string>{"show/Show", "replace/Replace", "copy/Copy"}));
}

// Snippets

TEST_F(RecordsTest, SnippetMatching) {
    // The order matters: two snippets share the trigger ";sig", and the tests expect the one at
    // index 1, not the later duplicate.
    const std::vector<Snippet> snippets{
        Snippet("sig", "short"),       Snippet(";sig", "long"), Snippet(";sig", "later duplicate"),
        Snippet("x", "one character"), Snippet(";e", ""),       Snippet("caf\xC3\xA9", "composed"),
        Snippet("Ab", "case"),
    };
    // The trigger must be the very end of what was typed. "x;sig" ends with both "sig" and ";sig",
    // and the longer one wins whatever its place in the list. Triggers of one character and
    // snippets without text are passed over. Composed and decomposed accents count as equal, but
    // letter case matters.
    struct Case {
        const char* name;
        const char* typed;
        const char* text; // of the match; null for none
    } cases[] = {
        {"longest trigger wins", "x;sig", "long"},
        {"shorter trigger alone", "xxsig", "short"},
        {"one-character trigger never", "aax", nullptr},
        {"empty text never", "a;e", nullptr},
        {"canonically equal", "cafe\xCC\x81", "composed"},
        {"case-sensitive", "ab", nullptr},
        {"must end with it", ";sig ", nullptr},
        {"nothing typed", "", nullptr},
        // The last character is "é" (e and accent), not "e".
        {"whole characters", "Abe\xCC\x81", nullptr},
    };
    for (const auto& c : cases) {
        const Snippet* hit = Snippet::match(c.typed, snippets);
        if (!c.text) {
            EXPECT_EQ(hit, nullptr) << c.name;
        } else {
            // Has to stop the test on null, because the next check dereferences the pointer.
            ASSERT_NE(hit, nullptr) << c.name;
            EXPECT_EQ(hit->text, c.text) << c.name;
        }
    }
    // The result points into the given vector and is not a copy, so it is valid only while that
    // vector lives and is not changed.
    EXPECT_EQ(Snippet::match(";sig", snippets), &snippets[1]);
}

TEST_F(RecordsTest, SnippetExpansion) {
    const icu::Locale us("en_US");
    struct Case {
        const char* name;
        const char* text;
        std::optional<std::string> clipboard;
        const char* expanded;
        // How many characters the cursor must move back from the end of the expanded text. In "Hi
        // {cursor}there" that is 5. An accented letter counts as one, even when it is stored as a
        // letter and a combining mark.
        size_t cursorBack;
    } cases[] = {
        {"no placeholders", "plain text", "clip", "plain text", 0},
        {"cursor", "Hi {cursor}there", std::nullopt, "Hi there", 5},
        {"later cursor counts", "a{cursor}b{cursor}cd", std::nullopt, "abcd", 2},
        {"cursor counts characters", "{cursor}e\xCC\x81\xE2\x82\xAC", std::nullopt, "e\xCC\x81\xE2\x82\xAC",
         2},
        {"unknown names stay", "{Date} {} {name}", std::nullopt, "{Date} {} {name}", 0},
        {"no closing brace", "a{b", std::nullopt, "a{b", 0},
        {"brace inside the name", "{a{date}}", std::nullopt, "{a{date}}", 0},
        {"clipboard", "[{clipboard}]", "copied", "[copied]", 0},
        {"no clipboard text", "[{clipboard}]", std::nullopt, "[]", 0},
        {"date", "{date}", std::nullopt, "Dec 19, 2026", 0},
        {"time", "{time}", std::nullopt, "3:00\xE2\x80\xAFPM", 0},
        {"pattern", "{date:yyyy-MM-dd HH:mm}", std::nullopt, "2026-12-19 15:00", 0},
        {"empty pattern", "<{date:}>", std::nullopt, "<>", 0},
        {"cursor after a date", "{date:yyyy}{cursor}!", std::nullopt, "2026!", 1},
    };
    for (const auto& c : cases) {
        // A placeholder's name runs to the first closing brace: in "{a{date}}" it is "a{date",
        // which is unknown, so the whole text stays. With several cursors the last one decides.
        // {clipboard} without a clipboard text becomes empty, and so does a date with an empty
        // pattern.
        auto e = Snippet::expand(c.text, kNow, c.clipboard, us);
        EXPECT_EQ(e.text, c.expanded) << c.name;
        EXPECT_EQ(e.cursorBack, c.cursorBack) << c.name;
    }
    // The locale passed in decides the format, while the default locale is still en_US.
    EXPECT_EQ(Snippet::expand("{date}", kNow, std::nullopt, icu::Locale("de_DE")).text, "19.12.2026");
    // The system's zone decides the day: 23:30 UTC is already the next day in Berlin.
    EXPECT_EQ(Snippet::expand("{date:yyyy-MM-dd}", kNow + 9h + 30min, std::nullopt, us).text, "2026-12-20");
}

TEST_F(RecordsTest, SnippetsStoredForm) {
    auto list = Snippet::decodeList(fixture("records-snippets.json"));
    ASSERT_TRUE(list.isOk()) << list.error();
    ASSERT_EQ(list.value().size(), 2u);
    EXPECT_EQ(list.value()[0].trigger, ";sig");
    EXPECT_EQ(list.value()[0].text, "Best,\nAnn");
    EXPECT_EQ(list.value()[1].id, "3F2504E0-4F89-41D3-9A0C-0305E82C3302");

    // Writes the list and reads it again; the ids must come back as well, since they are part of
    // the stored form.
    auto back = Snippet::decodeList(std::string_view(Snippet::encodeList(list.value())));
    ASSERT_TRUE(back.isOk());
    EXPECT_EQ(back.value(), list.value());
    // Each stored snippet has exactly three keys: id, trigger and text.
    EXPECT_EQ(json::parse(Snippet::encodeList(list.value()))[0].size(), 3u);

    const std::string id = "3F2504E0-4F89-41D3-9A0C-0305E82C3301";
    // Unlike custom actions, snippets have no defaults: each of the three keys must be there and
    // hold text. Apart from the defect in its name, each row is complete.
    struct Case {
        const char* name;
        json object;
    } bad[] = {
        {"no id", {{"trigger", "t"}, {"text", "x"}}},
        {"null trigger", {{"id", id}, {"trigger", nullptr}, {"text", "x"}}},
        {"no text", {{"id", id}, {"trigger", "t"}}},
        {"text not text", {{"id", id}, {"trigger", "t"}, {"text", 1}}},
        {"id not a uuid", {{"id", "1"}, {"trigger", "t"}, {"text", "x"}}},
    };
    for (const auto& c : bad) {
        json good = {{"id", id}, {"trigger", "ok"}, {"text", "fine"}};
        EXPECT_TRUE(Snippet::fromJsonList(json::array({good, c.object})).isUnreadable()) << c.name;
    }
}

// Usage

TEST_F(RecordsTest, UsageDayKeysAreGregorianWhateverTheLocale) {
    // A Buddhist or Japanese year would sort before the Gregorian keys already stored,
    // and pruning would then drop the day just recorded.
    for (const char* locale : {"en_US", "th_TH@calendar=buddhist", "ja_JP@calendar=japanese", "ar_SA"}) {
        // Changes the default locale inside the test; TearDown sets en_US again.
        setLocale(locale);
        EXPECT_EQ(Usage::key(kNow), "2026-12-19") << locale;

        Usage usage;
        // Records the 100 days before today, oldest first. Today then makes 101, and one has to
        // go.
        for (int k = 100; k >= 1; --k)
            usage.record("copy", kNow - k * kDay);
        usage.record("aiFix", kNow);
        EXPECT_EQ(usage.days.size(), 100u) << locale;
        // The map is sorted by key, and keys written as year-month-day sort in date order, so the
        // last entry is the latest day.
        EXPECT_EQ(usage.days.rbegin()->first, "2026-12-19") << locale;
        EXPECT_EQ(usage.days.rbegin()->second.at("aiFix"), 1) << locale;
    }
    EXPECT_EQ(Usage::key(kNow + 9h + 30min), "2026-12-20"); // the day in Berlin
    std::unique_ptr<icu::TimeZone> la(icu::TimeZone::createTimeZone("America/Los_Angeles"));
    // An explicit zone overrides the default. Ten hours before kNow it is 05:00 on the 19th in
    // Berlin, but 20:00 on the 18th in Los Angeles.
    EXPECT_EQ(Usage::key(kNow - 10h, la.get()), "2026-12-18");
}

TEST_F(RecordsTest, UsageKeepsAtMostOneHundredDays) {
    Usage usage;
    // 99 down to 0 makes exactly 100 days, today included, so nothing has been dropped yet.
    for (int k = 99; k >= 0; --k)
        usage.record("copy", kNow - k * kDay);
    ASSERT_EQ(usage.days.size(), 100u);
    // A copy, not a reference: the next call removes this entry from the map.
    const std::string oldest = usage.days.begin()->first;

    usage.record("copy", kNow + kDay);
    EXPECT_EQ(usage.days.size(), 100u);
    EXPECT_FALSE(usage.days.count(oldest));

    // A use dated before every stored day is dropped again at once.
    Usage before = usage;
    // 400 days back becomes the smallest key, and the smallest key is the one removed when there
    // are more than 100.
    usage.record("paste", kNow - 400 * kDay);
    EXPECT_EQ(usage, before);

    // More than 100 stored days shrink by one per use, not all at once.
    Usage big;
    // Starts at yesterday and leaves today free. The first use below adds a day and drops one, 150
    // + 1 - 1 = 150; the second adds no day but still drops one, which leaves 149.
    for (int k = 0; k < 150; ++k)
        big.days[Usage::key(kNow - (k + 1) * kDay)]["copy"] = 1;
    big.record("copy", kNow);
    EXPECT_EQ(big.days.size(), 150u);
    big.record("copy", kNow);
    EXPECT_EQ(big.days.size(), 149u);
}

TEST_F(RecordsTest, UsageCountsFromAHandEditedFileNeverWrapRound) {
    const std::string today = Usage::key(kNow), yesterday = Usage::key(kNow - kDay);
    // Both counts of today are at the largest value, so one more use, the day's total and a sum
    // over two days would each overflow. Signed overflow is undefined behaviour in C++, so the
    // counts must stop at the limit.
    auto stored = Usage::decode(std::string_view(json{
        {"days", {{today, {{"copy", INT64_MAX}, {"paste", INT64_MAX}}}, {yesterday, {{"copy", INT64_MAX}}}}}}
                                                     .dump()));
    ASSERT_TRUE(stored.isOk());
    Usage usage = stored.value();
    usage.record("copy", kNow);
    EXPECT_EQ(usage.days[today]["copy"], INT64_MAX);
    EXPECT_EQ(usage.lastDays(1, kNow).back().total, INT64_MAX);
    // "copy" and "paste" both end at the limit; with equal counts the name decides, so "copy"
    // comes first.
    EXPECT_EQ(usage.top(2, kNow).front(), (Usage::ActionCount{"copy", INT64_MAX}));
}

TEST_F(RecordsTest, UsageLastDaysAndTop) {
    Usage usage;
    for (int i = 0; i < 5; ++i)
        usage.record("upper", kNow);
    for (int i = 0; i < 3; ++i)
        usage.record("copy", kNow - kDay);
    for (int i = 0; i < 3; ++i)
        usage.record("aiFix", kNow - 2 * kDay);
    // Eight days ago lies outside a span of seven days and appears only from nine days on, because
    // today counts as the first.
    usage.record("snippet", kNow - 8 * kDay);

    auto week = usage.lastDays(7, kNow);
    ASSERT_EQ(week.size(), 7u);
    std::vector<int64_t> totals;
    for (const auto& d : week)
        totals.push_back(d.total);
    // Oldest day first, with a zero for each day without uses, so the list has as many entries as
    // days were asked for.
    EXPECT_EQ(totals, (std::vector<int64_t>{0, 0, 0, 0, 3, 3, 5}));
    // The last entry holds the given instant itself, not the start of its day.
    EXPECT_EQ(week.back().day, kNow);
    EXPECT_EQ(Usage::key(week.front().day), "2026-12-13");
    EXPECT_TRUE(usage.lastDays(0, kNow).empty());
    EXPECT_TRUE(usage.top(0, kNow).empty());

    auto top = usage.top(7, kNow);
    // Sorted by count, highest first. "aiFix" and "copy" both have 3 and are ordered by name, not
    // by which was used more recently.
    EXPECT_EQ(top, (std::vector<Usage::ActionCount>{{"upper", 5}, {"aiFix", 3}, {"copy", 3}}));
    EXPECT_EQ(usage.top(9, kNow).back(), (Usage::ActionCount{"snippet", 1}));
}

TEST_F(RecordsTest, UsageDaysAcrossDaylightSavingTime) {
    // Berlin starts summer time on 2026-03-29, a day of 23 hours: stepping back 24 hours
    // from half past midnight would skip it.
    const Instant afterChange = Instants::fromUnixSeconds(1774823400); // 2026-03-30 00:30 CEST
    // Stays empty: lastDays makes up its days from the calendar, not from what is stored.
    Usage usage;
    std::vector<std::string> keys;
    for (const auto& d : usage.lastDays(3, afterChange))
        keys.push_back(Usage::key(d.day));
    EXPECT_EQ(keys, (std::vector<std::string>{"2026-03-28", "2026-03-29", "2026-03-30"}));
}

TEST_F(RecordsTest, UsageSecondsSaved) {
    // The seconds are for a single use and depend on the action's name alone. "aiFix" and
    // "explainError" count 45, although only one of them starts with "ai", while "cut" and "paste"
    // count 1.
    struct Case {
        const char* name;
        int64_t seconds;
    } cases[] = {
        {"custom", 2},        {"snippet", 2},
        {"claudeDeny", 2},    {"Copy", 2},
        {"aiFix", 45},        {"aiAsk", 45},
        {"explainError", 45}, {"sendToClaudeCode", 45},
        {"cut", 1},           {"paste", 1},
        {"title", 8},         {"dotsToLines", 8},
        {"openLink", 12},     {"fixInClaudeCode", 12},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Usage::secondsSaved(c.name), c.seconds) << c.name;
}

TEST_F(RecordsTest, UsageStoredForm) {
    auto stored = Usage::decode(fixture("records-usage.json"));
    ASSERT_TRUE(stored.isOk()) << stored.error();
    const Usage& usage = stored.value();
    EXPECT_EQ(usage.days.size(), 2u);
    EXPECT_EQ(usage.days.at("2026-12-18").at("copy"), 3);
    EXPECT_EQ(usage.days.at("2026-12-19").at("upper"), 1);

    auto back = Usage::decode(std::string_view(usage.encode()));
    ASSERT_TRUE(back.isOk());
    EXPECT_EQ(back.value(), usage);
    // Even with nothing recorded the "days" key is written. Without it the text would be "{}",
    // which the loop below expects to be unreadable.
    EXPECT_EQ(Usage().toJson(), (json{{"days", json::object()}}));

    // A count must be a whole number that fits a signed 64-bit integer. The last value is 2^64 -
    // 1: it is valid JSON, but a plain conversion would turn it into -1, so it has to be refused.
    for (const char* text :
         {"{}", "{\"days\": []}", "{\"days\": {\"2026-12-19\": 3}}",
          "{\"days\": {\"2026-12-19\": {\"copy\": \"3\"}}}", "{\"days\": {\"2026-12-19\": {\"copy\": 1.5}}}",
          "{\"days\": {\"2026-12-19\": {\"copy\": 18446744073709551615}}}"})
        EXPECT_TRUE(Usage::decode(std::string_view(text)).isUnreadable()) << text;
}
