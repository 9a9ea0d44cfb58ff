/*
 * Pins the catalogue of actions and the rules that choose among them. Each action has an
 * identifier, a label and a symbol; a recognised kind selects smart actions, and from these come
 * the bar and the list behind it. The tests compare identifiers as ordered lists, so a changed
 * order fails as well as a changed member. The last test runs the classify tool to see that it
 * prints the same lists.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <unicode/locid.h>

#include "actions/Action.h"

namespace {

// Turns actions into their identifiers, so that a failed comparison prints readable names.
std::vector<std::string> ids(const std::vector<Action>& actions) {
    std::vector<std::string> out;
    for (auto a : actions)
        out.emplace_back(a.id());
    return out;
}

// The explicit copy into a vector selects the overload above, which keeps this from calling
// itself.
std::vector<std::string> ids(std::span<const Action> actions) {
    return ids(std::vector<Action>(actions.begin(), actions.end()));
}

using Ids = std::vector<std::string>;

// ICU's default locale belongs to the whole process, so it is set before each test rather than
// taken from whatever ran earlier. The expected labels are English.
class ActionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale("en_US"), status);
    }
};

} // namespace

TEST_F(ActionTest, CatalogueKeepsItsOrderAndIdentifiers) {
    const auto& all = Action::allCases();
    ASSERT_EQ(all.size(), 47u);
    EXPECT_EQ(all.front().id(), "openLink");
    EXPECT_EQ(all[24].id(), "aiFix");
    EXPECT_EQ(all.back().id(), "saveNote");
    // Holds views, not copies, so the text behind id() has to outlive the loop step that inserted
    // it.
    std::set<std::string_view> seen;
    for (size_t i = 0; i < all.size(); ++i) {
        // The enum value doubles as the index into allCases(). An action inserted in the middle
        // shifts those after it, and both the fixed positions above and this check depend on the
        // two orders staying the same.
        EXPECT_EQ(static_cast<size_t>(static_cast<Action::Value>(all[i])), i);
        EXPECT_EQ(Action::parse(all[i].id()), all[i]) << all[i].id();
        // insert reports false in second when the identifier is already there.
        EXPECT_TRUE(seen.insert(all[i].id()).second) << "duplicate " << all[i].id();
        EXPECT_FALSE(all[i].label().empty());
        EXPECT_FALSE(all[i].symbol().empty());
    }
}

// The identifier must match in full: no trimming and no folding of case. "custom" is not an action
// and gives nothing, like the empty text.
TEST_F(ActionTest, ParseIsExactAndCaseSensitive) {
    EXPECT_EQ(Action::parse("aiFix"), Action::aiFix);
    for (const char* text : {"AIFix", "aifix", " aiFix", "aiFix ", "", "custom"})
        EXPECT_FALSE(Action::parse(text)) << '"' << text << '"';
}

TEST_F(ActionTest, LabelsAndSymbolsThatLookOdd) {
    EXPECT_EQ(Action(Action::aiAsk).label(), "Ask\xE2\x80\xA6");
    EXPECT_EQ(Action(Action::explainError).label(), "\xE2\x9C\xA6 Explain");
    EXPECT_EQ(Action(Action::lower).label(), "lower");
    // Labels and symbols are not unique: these two actions share a label, and cleanLink and cut
    // share the scissors. Only the identifier can tell actions apart.
    EXPECT_EQ(Action(Action::convertMoney).label(), Action(Action::unitResult).label());
    EXPECT_EQ(Action(Action::cleanLink).symbol(), "scissors");
    EXPECT_EQ(Action(Action::cut).symbol(), "scissors");
    EXPECT_EQ(Action(Action::revealFile).label(), "Show in Files");
}

TEST_F(ActionTest, FixedLists) {
    EXPECT_EQ(ids(Action::ai()),
              (Ids{"aiFix", "aiRewrite", "aiShorter", "aiTranslate", "aiSummarize", "aiBullets"}));
    EXPECT_EQ(ids(Action::aiMore()), (Ids{"aiAsk", "aiReply", "aiExtract", "sendToClaudeCode"}));
    EXPECT_EQ(ids(Action::workflow()), (Ids{"clipboard", "share", "saveNote"}));
    EXPECT_EQ(ids(Action::moreEdits()), (Ids{"lower", "trim", "dotsToLines"}));
    // The actions shown as an icon only and those the user can hide are the same six, in the same
    // order.
    const Ids six{"cut", "copy", "paste", "search", "upper", "title"};
    EXPECT_EQ(ids(Action::iconOnly()), six);
    EXPECT_EQ(ids(Action::hideable()), six);
}

// The bar starts with the smart actions of the kind, followed by cut, copy, paste and search. For
// phone that makes three and four, seven in all, and the case edits move to the second list. Plain
// text has no smart actions, so upper and title fit on its bar.
TEST_F(ActionTest, BarMoreAndSmartByKind) {
    struct Case {
        const char* name;
        Kind kind;
        Ids smart, bar, more;
    } cases[] = {
        {"text",
         Kind::Text{},
         {},
         {"cut", "copy", "paste", "search", "upper", "title"},
         {"lower", "trim", "dotsToLines"}},
        {"error",
         Kind::Error{},
         {"explainError", "fixInClaudeCode"},
         {"explainError", "fixInClaudeCode", "cut", "copy", "paste", "search"},
         {"upper", "lower", "title", "trim"}},
        {"phone",
         Kind::Phone{"+4930"},
         {"call", "message", "whatsApp"},
         {"call", "message", "whatsApp", "cut", "copy", "paste", "search"},
         {"upper", "lower", "title", "trim"}},
        {"json", Kind::Json{}, {"prettyJSON", "minifyJSON"}, {}, {"upper", "lower", "title", "trim"}},
        {"time", Kind::Time{}, {"addToCalendar", "addToDo", "timeZones"}, {}, {}},
        {"long", Kind::Long{300}, {"aiSummarize", "aiBullets", "readingTime"}, {}, {}},
        {"word", Kind::Word{"hello"}, {"define"}, {}, {}},
        {"url", Kind::Url{"https://e.com"}, {"openLink", "cleanLink"}, {}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ids(Action::smart(c.kind)), c.smart) << c.name;
        // An empty list in a row means that the bar is not checked for that kind, not that it
        // should be empty. Only the smart list is compared in every row.
        if (!c.bar.empty()) {
            EXPECT_EQ(ids(Action::bar(c.kind)), c.bar) << c.name;
        }
        if (!c.more.empty()) {
            EXPECT_EQ(ids(Action::more(c.kind)), c.more) << c.name;
        }
    }
    // The payload never matters.
    EXPECT_EQ(Action::smart(Kind::Date{Instant{}, false}), Action::smart(Kind::Date{Instants::now(), true}));
}

// Comparing the two truth values checks both directions: text must have no smart actions, and each
// other kind must have at least one. The payloads are left at their defaults.
TEST_F(ActionTest, EveryKindHasSmartActionsButText) {
    // One kind per case, in Kind's order, so a case added to Kind cannot go unlisted here.
    const Kind kinds[] = {Kind::Email{}, Kind::Url{},   Kind::Color{}, Kind::Duration{}, Kind::Date{},
                          Kind::Time{},  Kind::Money{}, Kind::Unit{},  Kind::Math{},     Kind::Address{},
                          Kind::Long{},  Kind::Phone{}, Kind::Path{},  Kind::Word{},     Kind::Error{},
                          Kind::Json{},  Kind::Text{}};
    for (const auto& k : kinds)
        EXPECT_EQ(Action::smart(k).empty(), k.is<Kind::Text>()) << k.name();
}

// The catalogue is walked in order, so the expected list is in catalogue order too. explainError
// comes last and counts as AI, while fixInClaudeCode does not.
TEST_F(ActionTest, IsAIForExactlyElevenActions) {
    Ids ai;
    for (auto a : Action::allCases())
        if (a.isAI()) ai.emplace_back(a.id());
    EXPECT_EQ(ai, (Ids{"aiFix", "aiRewrite", "aiShorter", "aiTranslate", "aiSummarize", "aiBullets", "aiAsk",
                       "aiReply", "aiExtract", "sendToClaudeCode", "explainError"}));
}

TEST_F(ActionTest, EditsOnlyForTheSevenLocalEdits) {
    const std::set<Action::Value> edits{Action::upper,     Action::lower,       Action::title,
                                        Action::trim,      Action::dotsToLines, Action::prettyJSON,
                                        Action::minifyJSON};
    for (auto a : Action::allCases()) {
        // The edits are left out of this check because an edit can also give nothing, as
        // prettyJSON does below for a text that is no JSON.
        if (!edits.count(a)) {
            EXPECT_FALSE(a.edit("[1, 2] hello. world")) << a.id();
        }
    }
    // Title case also lowers the letters after the first. Upper case can lengthen a text, as ß
    // becomes SS.
    EXPECT_EQ(Action(Action::title).edit("hELLO wORLD"), "Hello World");
    EXPECT_EQ(Action(Action::upper).edit("straße"), "STRASSE");
    // The white space after the end of a sentence is replaced, however long it is, so the two
    // spaces after "You!" become one line break. Nothing is added after the last sentence.
    EXPECT_EQ(Action(Action::dotsToLines).edit("Hi. You!  Ok? Done."), "Hi.\nYou!\nOk?\nDone.");
    // Trim also shrinks runs inside the text to one space, not only those at the ends.
    EXPECT_EQ(Action(Action::trim).edit("  a   b\t"), "a b");
    EXPECT_FALSE(Action(Action::prettyJSON).edit("hello"));
    EXPECT_EQ(Action(Action::minifyJSON).edit("[1, 2]"), "[1,2]");
    EXPECT_TRUE(Action(Action::prettyJSON).edit("{\"b\": 1, \"a\": 2}"));
}

TEST_F(ActionTest, ClassifyToolListsBarAndMoreWhenAsked) {
    const auto run = [](const char* args) {
        // The doubled backslash leaves \n for printf to turn into a line break, so the tool gets
        // two lines. The fixed time and zone keep the output the same on every day and machine.
        const std::string command = std::string("printf 'ann@example.com\\nplain words' | '") +
                                    BRISEL_CLASSIFY +
                                    "' --lines --now 2026-03-04T10:00:00Z --tz Europe/Berlin " + args;
        std::string out;
        FILE* pipe = popen(command.c_str(), "r");
        // If the shell cannot be started the result is empty, which fails the comparison with the
        // expected lines.
        if (!pipe) return out;
        char buffer[4096];
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            out.append(buffer, n);
        pclose(pipe);
        return out;
    };
    EXPECT_EQ(
        run("--actions"),
        "{\"kind\":\"email\",\"payload\":{\"address\":\"ann@example.com\"},\"preview\":\"ann@example.com\","
        "\"bar\":[\"newMail\",\"cut\",\"copy\",\"paste\",\"search\"],"
        "\"more\":[\"upper\",\"lower\",\"title\",\"trim\"]}\n"
        "{\"kind\":\"text\",\"payload\":null,\"preview\":null,"
        "\"bar\":[\"cut\",\"copy\",\"paste\",\"search\",\"upper\",\"title\"],"
        "\"more\":[\"lower\",\"trim\",\"dotsToLines\"]}\n");
    // The extra members must be asked for, so that readers of the plain output see no new fields.
    EXPECT_EQ(run("").find("\"bar\""), std::string::npos);
}
