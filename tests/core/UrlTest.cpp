#include <gtest/gtest.h>

#include "text/Url.h"

TEST(Url, AcceptsOrRefusesTexts) {
    struct Case {
        const char* name;
        const char* text;
        bool valid;
    } cases[] = {
        {"plain https", "https://example.com", true},
        {"path query fragment", "https://example.com/a/b?x=1&y=2#top", true},
        {"user, password and port", "ftp://me:pw@host.org:21/f", true},
        {"ipv6 host", "http://[::1]:8080/", true},
        {"no authority", "mailto:someone@example.com", true},
        {"relative path", "docs/readme.md", true},
        {"authority only", "https://", true},
        {"hash inside the fragment", "https://e.com/#a#b", true},
        {"escapes", "https://example.com/a%20b?q=%2B", true},
        {"sub-delims and brackets-free query", "https://e.com/?a=(1)&b=!$'*,;", true},
        {"empty", "", false},
        {"space", "https://exa mple.com", false},
        {"non-ascii", "https://ex\xC3\xA4mple.com", false},
        {"stray percent", "https://example.com/100%", false},
        {"bad escape", "https://example.com/%zz", false},
        {"port not digits", "http://host:80a/", false},
        {"scheme begins with digit", "1http://x", false},
        {"colon in first relative segment", "10:30", false},
        {"pipe", "https://e.com/a|b", false},
        {"unclosed ipv6", "http://[::1/", false},
        {"brackets outside host", "https://e.com/[x]", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Url::isValid(c.text), c.valid) << c.name;
    EXPECT_TRUE(Url::isAbsolute("https://e.com"));
    EXPECT_FALSE(Url::isAbsolute("e.com/path"));
}

TEST(Url, SplitsComponentsAndRebuildsTheSameText) {
    auto url = Url::parse("https://me:pw@Example.com:8443/a%20b/c?x=1&y#frag");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme, "https");
    EXPECT_EQ(url->user, "me");
    EXPECT_EQ(url->password, "pw");
    EXPECT_EQ(url->host, "Example.com");
    EXPECT_EQ(url->port, "8443");
    EXPECT_EQ(url->path, "/a%20b/c");
    EXPECT_EQ(url->query, "x=1&y");
    EXPECT_EQ(url->fragment, "frag");
    EXPECT_EQ(url->string(), "https://me:pw@Example.com:8443/a%20b/c?x=1&y#frag");

    auto bare = Url::parse("mailto:a@b.c");
    ASSERT_TRUE(bare);
    EXPECT_FALSE(bare->host);
    EXPECT_EQ(bare->path, "a@b.c");
    EXPECT_EQ(Url::parse("http://h")->decodedHost(), "h");
    EXPECT_EQ(Url::parse("http://[::1]:80/")->decodedHost(), "::1");
    EXPECT_EQ(Url::parse("https://e.com/#a#b")->fragment, "a#b");
    EXPECT_EQ(Url::parse("http://caf%C3%A9.fr/")->decodedHost(), "caf\xC3\xA9.fr");
}

TEST(Url, RefusesComponentsThatCannotFormAUrl) {
    Url noAuthority;
    noAuthority.scheme = "x";
    noAuthority.path = "//looks/like/host";
    EXPECT_FALSE(noAuthority.string());

    Url relativeAfterHost;
    relativeAfterHost.scheme = "https";
    relativeAfterHost.host = "e.com";
    relativeAfterHost.path = "relative";
    EXPECT_FALSE(relativeAfterHost.string());

    Url colonFirst;
    colonFirst.path = "a:b/c";
    EXPECT_FALSE(colonFirst.string());
}

TEST(Url, QueryItemsDecodeAndKeepTheirRawText) {
    auto url = Url::parse("https://e.com/?q=C%2B%2B+x&flag&&e=&n%C3%A4me=v%C3%A4l");
    ASSERT_TRUE(url);
    auto items = url->queryItems();
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[0].name, "q");
    EXPECT_EQ(items[0].value, "C+++x"); // "+" is not a space in a URL
    EXPECT_EQ(items[0].raw, "q=C%2B%2B+x");
    EXPECT_EQ(items[1].name, "flag");
    EXPECT_FALSE(items[1].value);
    EXPECT_EQ(items[2].name, "");
    EXPECT_EQ(items[3].value, "");
    EXPECT_EQ(items[4].name, "n\xC3\xA4me");
    EXPECT_EQ(items[4].value, "v\xC3\xA4l");

    EXPECT_TRUE(Url::parse("https://e.com/")->queryItems().empty());
    EXPECT_TRUE(Url::parse("https://e.com/?")->queryItems().empty());
}

TEST(Url, SettingQueryItemsEncodesDelimitersAndPlus) {
    Url url = *Url::parse("https://www.example.com/search");
    url.setQueryItems({{"q", "C++ & a=b #1 ?/ caf\xC3\xA9", ""}});
    EXPECT_EQ(url.string(), "https://www.example.com/search?q=C%2B%2B%20%26%20a%3Db%20%231%20?/%20caf%C3%A9");
    url.setQueryItems({{"a", std::nullopt, ""}, {"b", "", ""}});
    EXPECT_EQ(url.query, "a&b=");
    url.setQueryItems({});
    EXPECT_FALSE(url.query);
}

TEST(Url, EncodesAndDecodesPercentEscapes) {
    EXPECT_EQ(Url::encode("a b/c;d?e#f%", Url::CharSet::path), "a%20b/c%3Bd%3Fe%23f%25");
    EXPECT_EQ(Url::encode("\xC3\xA9", Url::CharSet::path), "%C3%A9");
    EXPECT_EQ(Url::encode("x@y:z", Url::CharSet::user), "x%40y%3Az");
    EXPECT_EQ(Url::decode("a%20b%c3%a9"), "a b\xC3\xA9");
    EXPECT_FALSE(Url::decode("100%"));
    EXPECT_FALSE(Url::decode("%4"));
    EXPECT_FALSE(Url::decode("%FF")); // not UTF-8
}

TEST(Url, LinkTextsAsTheUrlsTheyStandFor) {
    struct Case {
        const char* text;
        std::optional<std::string> url;
    } cases[] = {
        {"https://example.com", "https://example.com"},
        {"https://ü:pä@bücher.de:8080/ä?ö=ü#ß",
         "https://%C3%BC:p%C3%A4@xn--bcher-kva.de:8080/%C3%A4?%C3%B6=%C3%BC#%C3%9F"},
        {"http://[::1]:631/a|b", "http://[::1]:631/a%7Cb"},
        {"https://example.com/a b", "https://example.com/a%20b"},
        {"https://example.com/{x}\"<>^`", "https://example.com/%7Bx%7D%22%3C%3E%5E%60"},
        {"https://example.com/#a#b", "https://example.com/#a#b"},
        {"https://example.com:port/", std::nullopt},
        {"example.com/ä", std::nullopt},
        {"https://例え..jp", std::nullopt},
        {"https://\xFF.com", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Url::fromText(c.text), c.url) << c.text;
}
