/*
 * Follows the counting of typos from the reader's languages to the number a caller gets. Languages
 * come from locale variables, and a recogniser guesses the language of the text. The checker
 * weighs that guess against the reader's list to pick an installed dictionary, and
 * BarRules::misspellings counts with it. The dictionary tests use what Enchant finds on the
 * machine, so they skip themselves without en_US, while the locale and recogniser tests need no
 * dictionary.
 */
#include <gtest/gtest.h>

#include <map>

#include "bar/BarRules.h"
#include "desktop/Cld2Language.h"
#include "desktop/EnchantSpellChecker.h"
#include "desktop/ReaderLanguages.h"
#include "text/Text.h"

namespace {

// Gives the same answer for every text, so a test decides what the recogniser believes and how
// sure it is. The checkers built on it see later changes of the guess, so it must be declared
// before them and outlive them.
class FixedRecognizer : public Language::Recognizer {
  public:
    std::optional<Language::Guess> guess;
    std::optional<Language::Guess> dominant(std::string_view) const override { return guess; }
};

// The tag must match exactly: a machine with only en_GB counts as having no English here, because
// the tests name en_US in their expectations.
bool hasEnglish(const EnchantSpellChecker& checker) {
    const auto& tags = checker.dictionaries();
    return std::find(tags.begin(), tags.end(), "en_US") != tags.end();
}

} // namespace

TEST(SpellChecker, EnchantCountsTyposOfEnglish) {
    const Cld2Language cld2;
    EnchantSpellChecker checker(cld2, {"en-US"});
    if (!hasEnglish(checker)) GTEST_SKIP() << "no en_US dictionary (hunspell-en-us) installed";

    struct Case {
        const char* name;
        QString text;
        int expected;
    };
    QString many;
    // Thirty typos, ten more than the count may report, so the case below shows the cap and not
    // the real number.
    for (int i = 0; i < 30; ++i)
        many += QStringLiteral("wrod ");
    const std::vector<Case> cases = {
        {"correct English", QStringLiteral("The quick brown fox jumps over the lazy dog."), 0},
        {"two typos", QStringLiteral("The quikc brown fox jumsp over the lazy dog."), 2},
        {"names, identifiers and numbers are not counted",
         QStringLiteral("Ask Xqzvbert about fooBar_baz and abc123 tomorrow."), 0},
        {"an apostrophe", QStringLiteral("I don\u2019t think it isn't."), 0},
        {"never more than 20", many, 20},
        {"3 characters", QStringLiteral("teh"), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BarRules::misspellings(c.text, checker), c.expected) << c.name;

    // A range is a start and a length: "Ths" is {0, 3}, and "tset" is {9, 4} after the nine
    // characters "Ths is a ".
    const QString text = QStringLiteral("Ths is a tset");
    EXPECT_EQ(checker.dictionaryFor(text), "en_US");
    const auto first = checker.nextMisspelled(text, 0, "en_US");
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, (Text::Range16{0, 3}));
    // Starting at 1 lands inside "Ths". The rest of that word, "hs", is not reported as a typo of
    // its own, and the search goes on to "tset".
    EXPECT_EQ(checker.nextMisspelled(text, 1, "en_US"), (Text::Range16{9, 4}));
    // 13 is the length of the text, so a search from the very end finds nothing and does not fail.
    EXPECT_EQ(checker.nextMisspelled(text, 13, "en_US"), std::nullopt);
    EXPECT_TRUE(checker.summary().contains(QStringLiteral("en_US")));
}

TEST(SpellChecker, EnchantChoosesTheDictionary) {
    FixedRecognizer recognizer;
    // The reader asks for British English, yet the expectations name en_US.
    EnchantSpellChecker english(recognizer, {"en-GB", "de"});
    if (!hasEnglish(english)) GTEST_SKIP() << "no en_US dictionary (hunspell-en-us) installed";
    // Any region of the language when the reader's one is missing.
    EXPECT_EQ(english.dictionaryForLanguage("en"), "en_US");
    EXPECT_EQ(english.dictionaryForLanguage("en-US"), "en_US");
    EXPECT_EQ(english.dictionaryForLanguage("xx"), std::nullopt);

    const QString text = QStringLiteral("Ths is a tset");
    // No sure guess: the reader's first language.
    EXPECT_EQ(english.dictionaryFor(text), "en_US");
    recognizer.guess = Language::Guess{"en", 0.4};
    EXPECT_EQ(english.dictionaryFor(text), "en_US");

    // A language with no dictionary and a reader without one: nothing is counted.
    recognizer.guess = Language::Guess{"xx", 0.99};
    EnchantSpellChecker none(recognizer, {"xx-YY"});
    EXPECT_EQ(none.dictionaryFor(text), std::nullopt);
    // With no dictionary the count is 0, the same as for a text without typos.
    EXPECT_EQ(BarRules::misspellings(text, none), 0);
    // An empty reader list is allowed: it only means there is nothing to fall back on.
    EnchantSpellChecker noReader(recognizer, {});
    EXPECT_EQ(noReader.dictionaryFor(text), std::nullopt);
    // The recogniser's language wins over the reader's.
    recognizer.guess = Language::Guess{"en", 0.99};
    // This checker was built while the guess was "xx". It now answers en_US, so the recogniser is
    // asked at each call and not once at construction.
    EXPECT_EQ(none.dictionaryFor(text), "en_US");
}

TEST(SpellChecker, ReaderLanguagesFromTheLocale) {
    using Env = std::map<std::string, std::string>;
    struct Case {
        const char* name;
        Env env;
        std::vector<std::string> expected;
    };
    // Tags lose their encoding and modifier and take a hyphen: "de_DE.UTF-8@euro" becomes "de-DE".
    // LC_ALL beats LC_MESSAGES, which beats LANG; with LC_ALL at POSIX the German LANG is not
    // looked at and the answer is "en".
    const std::vector<Case> cases = {
        {"nothing set is C", {}, {"en"}},
        {"C", {{"LANG", "C"}}, {"en"}},
        {"C.UTF-8", {{"LANG", "C.UTF-8"}}, {"en"}},
        {"POSIX", {{"LC_ALL", "POSIX"}, {"LANG", "de_DE.UTF-8"}}, {"en"}},
        {"LANG", {{"LANG", "de_CH.UTF-8"}}, {"de-CH"}},
        {"LC_MESSAGES over LANG", {{"LC_MESSAGES", "fr_FR.UTF-8"}, {"LANG", "de_DE.UTF-8"}}, {"fr-FR"}},
        {"LC_ALL over both", {{"LC_ALL", "it_IT"}, {"LC_MESSAGES", "fr_FR"}, {"LANG", "de_DE"}}, {"it-IT"}},
        {"LANGUAGE first, then the locale",
         {{"LANGUAGE", "pt_BR:pt:en"}, {"LANG", "de_DE.UTF-8@euro"}},
         {"pt-BR", "pt", "en", "de-DE"}},
        {"LANGUAGE ignored under C", {{"LANGUAGE", "de"}, {"LANG", "C"}}, {"en"}},
        {"empty entries and repeats dropped",
         {{"LANGUAGE", "::de_DE:de_DE"}, {"LANG", "de_DE.UTF-8"}},
         {"de-DE"}},
        {"empty values count as unset", {{"LC_ALL", ""}, {"LANG", "nl_NL"}}, {"nl-NL"}},
    };
    for (const auto& c : cases) {
        // The lookup is passed in, so the cases never touch the process environment. A missing
        // name gives nullopt, but a name set to nothing gives an empty string, which fromLocale
        // itself has to treat as unset.
        const auto env = [&](const char* name) -> std::optional<std::string> {
            auto it = c.env.find(name);
            return it == c.env.end() ? std::nullopt : std::optional<std::string>(it->second);
        };
        EXPECT_EQ(ReaderLanguages::fromLocale(env), c.expected) << c.name;
    }
}

// CLD2 reads the whole text, with the reader's languages as its hints.
TEST(SpellChecker, RecogniserReadsTheWholeTextWithTheReadersHints) {
    const std::string question = "¿Dónde está la estación de tren?";
    struct Case {
        const char* name;
        std::vector<std::string> readers;
        std::string text;
        std::optional<std::string> code;
        bool foreign;
    } cases[] = {
        {"short Spanish for a Spanish reader", {"es-ES", "en-US"}, question, "es", false},
        {"short Spanish for an English reader", {"en-US"}, question, std::nullopt, true},
        {"short English for an English reader",
         {"en-GB"},
         "Where is the train station, please?",
         "en",
         false},
    };
    for (const auto& c : cases) {
        // The reader's languages are used twice: here as hints for the guess, and below as the
        // list the text is foreign to or not.
        const Cld2Language cld2(c.readers);
        const auto guess = cld2.dominant(c.text);
        ASSERT_TRUE(guess) << c.name;
        // Without a code the case asks only for some guess: a short text with hints for another
        // language need not be named exactly.
        if (c.code) {
            EXPECT_EQ(guess->code, *c.code) << c.name;
        }
        EXPECT_EQ(Language::isForeign(c.text, c.readers, cld2), c.foreign)
            << c.name << ": " << guess->code << " " << guess->probability;
    }

    // Past the first 8 KB: a German opening and a far longer Spanish body is Spanish.
    std::string text;
    // Over 10,000 bytes of German fill more than the first 8 KB, so a recogniser that stopped
    // there would see no Spanish at all. The Spanish then makes up about 95 percent of the text.
    while (text.size() < 10'000)
        text += "Der schnelle braune Fuchs springt über den faulen Hund und geht danach in den Park. ";
    while (text.size() < 200'000)
        text += "El rápido zorro marrón salta sobre el perro perezoso y luego se va al parque de la ciudad. ";
    const auto guess = Cld2Language({"en-US"}).dominant(text);
    ASSERT_TRUE(guess);
    EXPECT_EQ(guess->code, "es");
}
