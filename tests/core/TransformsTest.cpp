#include <gtest/gtest.h>

#include <unicode/locid.h>

#include "actions/Transforms.h"
#include "text/Url.h"

namespace {

class TransformsTest : public ::testing::Test {
  protected:
    void SetUp() override { setLocale("en_US"); }
    void TearDown() override { setLocale("en_US"); }
    static void setLocale(const char* name) {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale(name), status);
        ASSERT_TRUE(U_SUCCESS(status));
    }
};

// The decoded "q" item of a search link.
std::string searchedFor(const std::string& url) {
    for (const auto& item : Url::parse(url)->queryItems())
        if (item.name == "q") return item.value.value_or("");
    return "<no q>";
}

} // namespace

TEST_F(TransformsTest, CaseChangesFollowTheLocale) {
    EXPECT_EQ(Transforms::upper("straße"), "STRASSE");
    EXPECT_EQ(Transforms::lower("ÀB"), "àb");
    EXPECT_EQ(Transforms::upper("istanbul"), "ISTANBUL");
    EXPECT_EQ(Transforms::title("istanbul"), "Istanbul");
    setLocale("tr_TR");
    EXPECT_EQ(Transforms::upper("istanbul"), "\xC4\xB0STANBUL");
    EXPECT_EQ(Transforms::lower("I"), "\xC4\xB1");
    EXPECT_EQ(Transforms::title("istanbul"), "\xC4\xB0stanbul");
}

TEST_F(TransformsTest, TitleCase) {
    struct Case {
        const char* name;
        const char* text;
        const char* title;
    } cases[] = {
        {"capitals lower the rest", "HELLO WORLD", "Hello World"},
        {"mixed", "hELLO wORLD", "Hello World"},
        {"punctuation between words", "one,two (three)", "One,Two (Three)"},
        {"leading number", "3rd place", "3rd Place"},
        {"accented", "élan vital", "Élan Vital"},
        {"empty", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Transforms::title(c.text), c.title) << c.name;
}

TEST_F(TransformsTest, TrimSpaces) {
    struct Case {
        const char* name;
        const char* text;
        const char* trimmed;
    } cases[] = {
        {"runs and ends", "  a   b\t", "a b"},
        {"blank middle line stays empty", "a\n   \nb", "a\n\nb"},
        {"leading and trailing blank lines go", "\n\n  x  \n \n", "x"},
        {"tabs between words", "a\t\t b", "a b"},
        {"no-break space at line ends",
         "\xC2\xA0"
         "a\xC2\xA0\nb",
         "a\nb"},
        {"crlf does not end a line", "a  \r\nb  c", "a \r\nb c"},
        {"only spaces", " \t ", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Transforms::trimSpaces(c.text), c.trimmed) << c.name;
}

TEST_F(TransformsTest, DotsToLines) {
    struct Case {
        const char* name;
        const char* text;
        const char* lines;
    } cases[] = {
        {"marks and runs", "Hi. You!  Ok? Done.", "Hi.\nYou!\nOk?\nDone."},
        {"no space after the mark", "3.5 and e.g.x", "3.5 and e.g.x"},
        {"abbreviation and tab", "e.g. this.\tthat", "e.g.\nthis.\nthat"},
        {"mixed run replaced whole", "a. \t \tb", "a.\nb"},
        {"mark before line break", "a.\nb", "a.\nb"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Transforms::dotsToLines(c.text), c.lines) << c.name;
}

TEST_F(TransformsTest, CleanLink) {
    struct Case {
        const char* name;
        const char* url;
        const char* clean;
    } cases[] = {
        {"only trackers lose the ?", "https://e.com/a?utm_source=x&fbclid=y", "https://e.com/a"},
        {"case-insensitive names", "https://e.com/?UTM_Source=x&Si=1&id=3", "https://e.com/?id=3"},
        {"look-alikes stay", "https://e.com/?sig=1&utmsource=2&utm_=3",
         "https://e.com/?sig=1&utmsource=2&utm_=3"},
        {"order and fragment kept", "https://e.com/p?b=2&gclid=z&a=1#frag", "https://e.com/p?b=2&a=1#frag"},
        {"encoded plus kept byte for byte", "https://e.com/s?q=C%2B%2B&utm_medium=m",
         "https://e.com/s?q=C%2B%2B"},
        {"spaces as plus and odd escapes kept", "https://e.com/?q=a+b%20c&x=%e2%82%ac&ref_src=t",
         "https://e.com/?q=a+b%20c&x=%e2%82%ac"},
        {"items without value", "https://e.com/?flag&si", "https://e.com/?flag"},
        {"empty query goes", "https://e.com/?", "https://e.com/"},
        {"no query untouched", "https://e.com/a#utm_source=x", "https://e.com/a#utm_source=x"},
        {"encoded tracker name", "https://e.com/?utm%5Fsource=x&k=v", "https://e.com/?k=v"},
        {"not a url comes back", "https://e.com/a b?utm_source=x", "https://e.com/a b?utm_source=x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Transforms::cleanLink(c.url), c.clean) << c.name;
}

TEST_F(TransformsTest, SearchLinks) {
    EXPECT_EQ(Transforms::searchURL("  cats \n", SearchEngine::google),
              "https://www.google.com/search?q=cats");
    EXPECT_EQ(Transforms::searchURL("x", SearchEngine::duckDuckGo), "https://duckduckgo.com/?q=x");
    EXPECT_EQ(Transforms::searchURL("x", SearchEngine::bing), "https://www.bing.com/search?q=x");
    EXPECT_EQ(Transforms::searchURL("x", SearchEngine::brave), "https://search.brave.com/search?q=x");

    // A server reads "+" in a query as a space, so "C++" must arrive encoded.
    auto cpp = Transforms::searchURL("C++ & a=b #1", SearchEngine::google);
    ASSERT_TRUE(cpp);
    EXPECT_EQ(*cpp, "https://www.google.com/search?q=C%2B%2B%20%26%20a%3Db%20%231");
    EXPECT_EQ(searchedFor(*cpp), "C++ & a=b #1");

    auto accented = Transforms::searchURL("caf\xC3\xA9", SearchEngine::google);
    EXPECT_EQ(accented, "https://www.google.com/search?q=caf%C3%A9");

    EXPECT_FALSE(Transforms::searchURL(" \t\n ", SearchEngine::google));
    EXPECT_FALSE(Transforms::searchURL("", SearchEngine::google));

    // Cut at 500 characters, not bytes: "é" is two bytes.
    std::string longText;
    for (int i = 0; i < 800; ++i)
        longText += "\xC3\xA9";
    std::string expected;
    for (int i = 0; i < 500; ++i)
        expected += "\xC3\xA9";
    EXPECT_EQ(searchedFor(*Transforms::searchURL(longText, SearchEngine::bing)), expected);
}

TEST_F(TransformsTest, SearchEngines) {
    ASSERT_EQ(SearchEngine::allCases().size(), 4u);
    std::vector<std::string> names;
    for (auto e : SearchEngine::allCases()) {
        EXPECT_EQ(SearchEngine::parse(e.id()), e);
        names.emplace_back(e.name());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Google", "DuckDuckGo", "Bing", "Brave"}));
    EXPECT_EQ(SearchEngine(SearchEngine::duckDuckGo).id(), "duckDuckGo");
    EXPECT_FALSE(SearchEngine::parse("Google"));
    EXPECT_FALSE(SearchEngine::parse("duckduckgo"));
}

TEST_F(TransformsTest, MailLinks) {
    EXPECT_EQ(Transforms::mailURL("ann@example.com"), "mailto:ann@example.com");
    EXPECT_EQ(Transforms::mailURL(" ann smith@x.org?subject=hi"), "mailto:%20ann%20smith@x.org%3Fsubject=hi");
    EXPECT_EQ(Transforms::mailURL(""), "mailto:");
    // A path beginning "//" would read back as a host.
    EXPECT_FALSE(Transforms::mailURL("//evil.example"));
}

TEST_F(TransformsTest, Counts) {
    struct Case {
        const char* name;
        const char* text;
        const char* counts;
    } cases[] = {
        {"empty", "", "0 chars \xC2\xB7 0 words"},
        {"one character", "a", "1 char \xC2\xB7 1 word"},
        {"two letters", "hi", "2 chars \xC2\xB7 1 word"},
        {"crlf is one character", "a\r\nb", "3 chars \xC2\xB7 2 words"},
        {"only spaces", "   ", "3 chars \xC2\xB7 0 words"},
        {"emoji flag", "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7 ok", "4 chars \xC2\xB7 2 words"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Transforms::counts(c.text), c.counts) << c.name;
}
