/*
 * Checks the bar's decisions as plain functions, without a window. A selected text becomes a
 * BarState, which holds its kind, whether it is foreign and its number of typos; the kind then
 * selects the actions, ordered by the uses counted for the application. Focus positions and number
 * keys are indexes into that ordered list, with the AI button and More following the last action,
 * so a change to the list moves them too. A fixed language recognizer and a fake spell checker
 * stand in for the system, which makes the results repeatable.
 */
#include <gtest/gtest.h>

#include <limits>

#include <unicode/timezone.h>

#include "bar/BarRules.h"
#include "desktop/fake/FakeSpellChecker.h"

namespace {

// Counts and hidden actions are filed under an application's ID, and most tests look them up under
// this one.
const QString app = QStringLiteral("org.gnome.TextEditor");

std::vector<std::string> ids(const std::vector<Action>& actions) {
    std::vector<std::string> out;
    for (Action a : actions)
        out.emplace_back(a.id());
    return out;
}

// Counts for the plain-text bar (cut, copy, paste, search, upper, title).
AppCounts countsOf(std::map<QString, int64_t> counts) {
    return {{app, std::move(counts)}};
}

// Gives the same guess for any text. Left empty, it stands for a language that could not be told,
// and such text is not treated as foreign.
class FixedRecognizer : public Language::Recognizer {
  public:
    std::optional<Language::Guess> guess;
    std::optional<Language::Guess> dominant(std::string_view) const override { return guess; }
};

} // namespace

TEST(BarRules, BarActionsOrder) {
    const AppHidden noHidden;
    const Kind text = Kind::Text{};
    struct Case {
        const char* name;
        std::map<QString, int64_t> counts;
        bool learn;
        std::vector<std::string> expected;
    };
    // Learning starts once the application's counts add up to 5, and actions that are not on the
    // bar add to that sum: title 1 and aiFix 4 are enough. The sort is by falling count and
    // stable, so copy and upper with 3 each stay in catalogue order, then search with 1, then the
    // unused ones. In the last case a wrapping sum of two maxima would be -2, below 5, and the
    // order would wrongly stay unlearned.
    const std::vector<Case> cases = {
        {"no uses: catalogue order", {}, true, {"cut", "copy", "paste", "search", "upper", "title"}},
        {"4 uses: still catalogue order",
         {{"title", 4}},
         true,
         {"cut", "copy", "paste", "search", "upper", "title"}},
        {"5 uses: learned order", {{"title", 5}}, true, {"title", "cut", "copy", "paste", "search", "upper"}},
        {"learning off never reorders",
         {{"title", 50}},
         false,
         {"cut", "copy", "paste", "search", "upper", "title"}},
        {"uses of actions not on the bar count towards 5",
         {{"title", 1}, {"aiFix", 4}},
         true,
         {"title", "cut", "copy", "paste", "search", "upper"}},
        {"equal counts keep catalogue order",
         {{"upper", 3}, {"copy", 3}, {"search", 1}},
         true,
         {"copy", "upper", "search", "cut", "paste", "title"}},
        {"hand-edited counts that overflow the sum",
         {{"title", std::numeric_limits<int64_t>::max()}, {"upper", std::numeric_limits<int64_t>::max()}},
         true,
         {"upper", "title", "cut", "copy", "paste", "search"}},
    };
    for (const auto& c : cases) {
        const AppCounts counts = countsOf(c.counts);
        EXPECT_EQ(ids(BarRules::barActions(text, app, {noHidden, counts, c.learn})), c.expected) << c.name;
    }

    // Another application's counts and no application at all keep the catalogue order.
    const AppCounts counts = countsOf({{"title", 9}});
    // With these counts title would lead in the application they belong to, so "cut" in front
    // shows that they were not used.
    EXPECT_EQ(ids(BarRules::barActions(text, QStringLiteral("other"), {noHidden, counts, true}))[0], "cut");
    EXPECT_EQ(ids(BarRules::barActions(text, std::nullopt, {noHidden, counts, true}))[0], "cut");
}

TEST(BarRules, SmartActionsStayFirstAndHiddenOnesAreGone) {
    // An email address has smart actions of its own, which come before the general ones.
    const Kind email = Kind::Email{"someone@example.com"};
    const std::vector<Action> smart = Action::smart(email);
    ASSERT_FALSE(smart.empty());
    const AppHidden noHidden;
    const AppCounts counts = countsOf({{"search", 40}});
    const auto order = BarRules::barActions(email, app, {noHidden, counts, true});
    EXPECT_EQ(order.front(), smart.front());
    // Even 40 uses lift search just to the first place after the smart actions, not past them.
    EXPECT_EQ(order[smart.size()], Action(Action::search));

    // Hiding applies to smart and general actions alike. With newMail and copy gone, search still
    // leads by its count and cut and paste follow in catalogue order.
    const AppHidden hidden = {{app, {QStringLiteral("copy"), QStringLiteral("newMail")}}};
    const auto shown = ids(BarRules::barActions(email, app, {hidden, counts, true}));
    EXPECT_EQ(shown, (std::vector<std::string>{"search", "cut", "paste"}));
    // Hidden ones are not focus positions or number keys either.
    const auto actions = BarRules::barActions(email, app, {hidden, counts, true});
    // Three actions remain, so the positions are 0 to 4, and stepping back from no focus lands on
    // More at 4. Key 3 is the third action shown, and key 4 does not reach on to the AI button.
    EXPECT_EQ(BarRules::moveFocus(std::nullopt, -1, int(actions.size())), 4);
    EXPECT_EQ(BarRules::numberKeyAction(actions, "3", 0, true), Action(Action::paste));
    EXPECT_EQ(BarRules::numberKeyAction(actions, "4", 0, true), std::nullopt);
}

TEST(BarRules, TotalUsesSaturates) {
    constexpr auto max = std::numeric_limits<int64_t>::max();
    constexpr auto min = std::numeric_limits<int64_t>::min();
    EXPECT_EQ(BarRules::totalUses({}), 0);
    EXPECT_EQ(BarRules::totalUses({{"a", 2}, {"b", 3}}), 5);
    // Once the sum has reached the maximum, the last 1 must not tip it over into a negative
    // number.
    EXPECT_EQ(BarRules::totalUses({{"a", max}, {"b", max}, {"c", 1}}), max);
    EXPECT_EQ(BarRules::totalUses({{"a", min}, {"b", -1}}), min);
}

TEST(BarRules, FocusMovesAndWraps) {
    // Three actions: positions 0-2, the AI button 3, More 4.
    struct Case {
        std::optional<int> focus;
        int step;
        int expected;
    };
    // Positions wrap modulo 5, also from a stale focus left by a longer list: 9 - 1 = 8 gives 3. A
    // negative sum needs care, since -12 % 5 is -2 in C++ and has to become 3. With no focus, a
    // step forward enters at the first position and a step back at the last.
    const std::vector<Case> cases = {
        {std::nullopt, +1, 0},
        {std::nullopt, -1, 4},
        {4, +1, 0},
        {0, -1, 4},
        {2, +1, 3},
        {9, +1, 0},
        {9, -1, 3},
        {0, -12, 3},
    };
    // The -99 just marks "no focus" in a failure message.
    for (const auto& c : cases)
        EXPECT_EQ(BarRules::moveFocus(c.focus, c.step, 3), c.expected)
            << "from " << c.focus.value_or(-99) << " by " << c.step;
    // With no actions the AI button and More are still there, at positions 0 and 1.
    EXPECT_EQ(BarRules::moveFocus(std::nullopt, +1, 0), 0);
    EXPECT_EQ(BarRules::moveFocus(std::nullopt, -1, 0), 1);
}

TEST(BarRules, PressedControl) {
    using C = BarRules::Focused::Control;
    const std::vector<Action> three = {Action::cut, Action::copy, Action::paste};
    EXPECT_EQ(BarRules::pressed(three, std::nullopt).control, C::none);
    // A negative position counts as no focus, so nothing is pressed.
    EXPECT_EQ(BarRules::pressed(three, -1).control, C::none);
    EXPECT_EQ(BarRules::pressed(three, 1), (BarRules::Focused{C::action, Action::copy}));
    EXPECT_EQ(BarRules::pressed(three, 3).control, C::ai);
    EXPECT_EQ(BarRules::pressed(three, 4).control, C::more);
    // A position past the end counts as More, so a focus kept from a longer list still gives a
    // defined control.
    EXPECT_EQ(BarRules::pressed(three, 7).control, C::more);
    EXPECT_EQ(BarRules::pressed({}, 0).control, C::ai);
}

TEST(BarRules, NumberKeys) {
    const std::vector<Action> three = {Action::cut, Action::copy, Action::paste};
    struct Case {
        const char* characters;
        Mods mods;
        bool on;
        std::optional<Action> expected;
    };
    // Keys count from 1, so "2" is copy at index 1, and "0" matches nothing. Shift is let through,
    // as some keyboard layouts need it to type digits, while Ctrl and Super belong to shortcuts.
    // The text is read as a whole number, which is why "+1" works like "1" but a superscript two
    // does not.
    const std::vector<Case> cases = {
        {"2", 0, true, Action::copy},    {"2", shift, true, Action::copy}, {"5", 0, true, std::nullopt},
        {"2", ctrl, true, std::nullopt}, {"2", super, true, std::nullopt}, {"2", 0, false, std::nullopt},
        {"0", 0, true, std::nullopt},    {"a", 0, true, std::nullopt},     {"", 0, true, std::nullopt},
        {"-1", 0, true, std::nullopt},   {"+1", 0, true, Action::cut},     {"²", 0, true, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BarRules::numberKeyAction(three, c.characters, c.mods, c.on), c.expected) << c.characters;
}

TEST(BarRules, ToggleSubPanels) {
    using Sub = BarState::Sub;
    const ResultRow row{QStringLiteral("Copied"), QStringLiteral("x")};
    struct Case {
        Sub open;
        Sub toggled;
        Sub expected;
        bool keepsRows;
    };
    // Toggling the open panel closes it, and toggling another one replaces it. Results and note
    // are cleared just when the clips panel is the one being left, whether it closes or gives way
    // to share; entering it from More keeps them.
    const std::vector<Case> cases = {
        {Sub::none, Sub::ai, Sub::ai, true},        {Sub::ai, Sub::ai, Sub::none, true},
        {Sub::ai, Sub::more, Sub::more, true},      {Sub::more, Sub::clips, Sub::clips, true},
        {Sub::clips, Sub::clips, Sub::none, false}, {Sub::clips, Sub::share, Sub::share, false},
        {Sub::share, Sub::share, Sub::none, true},
    };
    for (const auto& c : cases) {
        BarState state;
        state.open = c.open;
        state.results = {row};
        state.note = QStringLiteral("note");
        BarRules::toggle(state, c.toggled);
        EXPECT_EQ(state.open, c.expected);
        EXPECT_EQ(state.results.empty(), !c.keepsRows);
        EXPECT_EQ(state.note.has_value(), c.keepsRows);
    }
}

TEST(BarRules, NewStateStartsEmpty) {
    // ICU hands the new zone to the caller, so the pointer here owns it.
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone("Europe/Berlin"));
    const std::set<std::string> off;
    const std::vector<std::string> readers{"en-US"};
    FixedRecognizer recognizer;
    FakeSpellChecker spelling;
    spelling.wrong = {QStringLiteral("teh"), QStringLiteral("quik")};
    // A fixed time, so that nothing read from a text depends on when the test runs.
    const Instant now = Instants::fromUnixSeconds(1.7e9);
    // The recognizer and the spell checker are captured by reference, so changing them between
    // calls changes what the next state is made from.
    const auto make = [&](QString text, std::optional<QString> appID = std::nullopt) {
        return BarRules::newState({text, now, *zone, off, appID, readers, recognizer, spelling});
    };

    const BarState plain = make(QStringLiteral(" teh quik fox "), app);
    EXPECT_EQ(plain.text, QStringLiteral(" teh quik fox ")); // as passed in, not trimmed
    EXPECT_TRUE(plain.kind.is<Kind::Text>());
    EXPECT_EQ(plain.appID, app);
    EXPECT_FALSE(plain.foreign);
    // Both "teh" and "quik" are in the fake's list of wrong words, and "fox" is not.
    EXPECT_EQ(plain.typos, 2);
    EXPECT_TRUE(plain.results.empty());
    EXPECT_FALSE(plain.note);
    EXPECT_EQ(plain.open, BarState::Sub::none);
    EXPECT_FALSE(plain.asking);
    EXPECT_TRUE(plain.shareServices.isEmpty());
    EXPECT_TRUE(plain.added.empty());
    EXPECT_FALSE(plain.streaming);
    EXPECT_FALSE(plain.showDiff);
    EXPECT_FALSE(plain.followBase);

    // There is nothing to preview for an empty text, while an address has something.
    EXPECT_FALSE(make(QString()).preview);
    EXPECT_TRUE(make(QStringLiteral("someone@example.com")).preview);

    // A foreign text is not spell checked at all.
    recognizer.guess = Language::Guess{"de", 0.99};
    // Set back to zero because the states made above have already asked for a dictionary.
    spelling.dictionaryAsks = 0;
    const BarState foreign = make(QStringLiteral("teh quik fox jumps over the dog"));
    EXPECT_TRUE(foreign.foreign);
    EXPECT_EQ(foreign.typos, 0);
    // Not even the dictionary is looked up, so the language test has to come before the spell
    // check.
    EXPECT_EQ(spelling.dictionaryAsks, 0);

    // Other kinds are neither.
    const BarState email = make(QStringLiteral("teh@example.com"));
    // The recognizer still answers German and the address contains "teh", so both results come
    // from the kind of text and not from its words.
    EXPECT_FALSE(email.foreign);
    EXPECT_EQ(email.typos, 0);

    // Switched-off kinds are plain text.
    const std::set<std::string> emailOff{"email"};
    // The set holds the IDs of kinds that are switched off, and an address then falls through to
    // plain text.
    EXPECT_TRUE(BarRules::newState({QStringLiteral("a@example.com"), now, *zone, emailOff, std::nullopt,
                                    readers, recognizer, spelling})
                    .kind.is<Kind::Text>());
}

TEST(BarRules, MisspellingsWithTheFake) {
    FakeSpellChecker spelling;
    // The checker calls all of these wrong, so any that are left out of the count were dropped by
    // the bar's own rule on words.
    spelling.wrong = {QStringLiteral("teh"),  QStringLiteral("Teh"), QStringLiteral("teh2"),
                      QStringLiteral("te_h"), QStringLiteral("éto"), QStringLiteral("ǆa")};
    struct Case {
        const char* name;
        QString text;
        int expected;
    };
    QString many;
    for (int i = 0; i < 40; ++i)
        many += QStringLiteral("teh ");
    // Texts of 4 to 3000 characters are checked. A single space takes "teh" from too short to 1
    // typo, and 4 + 2996 = 3000 still counts where 4 + 2997 = 3001 gives 0. Counting ends at 20,
    // although the repeated text holds 40 wrong words.
    const std::vector<Case> cases = {
        {"3 characters", QStringLiteral("teh"), 0},
        {"4 characters", QStringLiteral("teh "), 1},
        {"3001 characters", QStringLiteral("teh ") + QString(2997, u'a'), 0},
        {"3000 characters", QStringLiteral("teh ") + QString(2996, u'a'), 1},
        {"stops at 20", many, 20},
        {"capital, digit, underscore not counted", QStringLiteral("Teh teh2 te_h teh"), 1},
        {"a precomposed lowercase letter counts", QStringLiteral("\u00e9to more"), 1},
        {"a lowercase first character made of one scalar with a digraph", QStringLiteral("\u01c6a word"), 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BarRules::misspellings(c.text, spelling), c.expected) << c.name;

    // No dictionary for the text: no typos.
    spelling.dictionary.reset();
    // Having no dictionary is not an error, even though the checker would still call each of these
    // words wrong.
    EXPECT_EQ(BarRules::misspellings(QStringLiteral("teh teh teh"), spelling), 0);
}

TEST(BarRules, CountsAsTypo) {
    struct Case {
        QString word;
        bool counts;
    };
    // A word counts when it starts with a lowercase letter and has no digit or underscore, which
    // leaves out names and identifiers. Digits of other scripts count as digits, such as U+0663. A
    // letter followed by a combining accent is judged by its base letter, and Chinese characters
    // have no case, so they are not counted.
    const std::vector<Case> cases = {
        {QStringLiteral("teh"), true},
        {QStringLiteral("Teh"), false},
        {QStringLiteral("TEH"), false},
        {QStringLiteral("teh1"), false},
        {QStringLiteral("te_h"), false},
        {QStringLiteral("te\u0663h"), false},
        {QStringLiteral("e\u0301s"), true},
        {QStringLiteral("E\u0301s"), false},
        {QStringLiteral("\u00df"), true},
        {QStringLiteral("\u4e2d\u6587"), false},
        {QString(), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BarRules::countsAsTypo(c.word), c.counts) << c.word.toStdString();
}

// A checker that answers a range before the start would loop for ever.
TEST(BarRules, MisspellingsSurvivesACheckerThatGoesBack) {
    // Answers the range 0 to 3 whatever start it is asked for, so the search position would not
    // move past the first word.
    class Backwards : public FakeSpellChecker {
      public:
        std::optional<Text::Range16> nextMisspelled(const QString&, int32_t, const std::string&) override {
            ++wordAsks;
            return Text::Range16{0, 3};
        }
    } spelling;
    EXPECT_EQ(BarRules::misspellings(QStringLiteral("teh and more"), spelling), 1);
    // The first answer is counted. The second does not lie beyond it, so it ends the search
    // without being counted, which makes two asks for one typo.
    EXPECT_EQ(spelling.wordAsks, 2);
}
