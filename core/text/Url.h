#pragma once
// URL texts as the library reads and writes them: RFC 3986 references, split into their
// percent-encoded components, and the building of new ones from decoded parts.
//
// A text is a URL when every character is one the grammar allows where it stands (so no
// spaces, no non-ASCII, no stray "%"); it may be relative. An empty text is no URL. A "#"
// inside the fragment is let through, as the platform parsers do.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct Url {
    // One item of a query: the text between two "&", split at its first "=". The name and
    // value are decoded; `raw` is the item as it stood, still percent-encoded.
    struct QueryItem {
        std::string name;
        std::optional<std::string> value; // none when the item has no "="
        std::string raw;
        bool operator==(const QueryItem&) const = default;
    };

    // The characters each component may hold unencoded.
    enum class CharSet { user, password, host, path, query, queryItem, fragment };

    // Components as they stand in the text, percent-encoded. A host (possibly empty) is
    // present exactly when the text has an authority ("//").
    std::optional<std::string> scheme;
    std::optional<std::string> user;
    std::optional<std::string> password;
    std::optional<std::string> host;
    std::optional<std::string> port;
    std::string path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;

    // None when the text is not a URL.
    static std::optional<Url> parse(std::string_view text);
    static bool isValid(std::string_view text) { return parse(text).has_value(); }
    // A valid URL with a scheme.
    static bool isAbsolute(std::string_view text);
    // A link as a browser's address bar takes it ("scheme://" and an authority, then any
    // characters but white space: an IRI, a host in any script, "|", "[1]", a stray "%"), as
    // the absolute URL it stands for: the host in its ASCII (IDNA) form, every other
    // character a URL may not hold percent-encoded. None when it forms no URL even so.
    static std::optional<std::string> fromText(std::string_view text);

    // The text of the components, or none when they cannot form a URL (a path beginning
    // "//" without an authority, a relative path without an authority after one, a bad
    // scheme or port).
    std::optional<std::string> string() const;

    // The host decoded, an IP literal without its brackets; none without a host.
    std::optional<std::string> decodedHost() const;
    // The same with an IDNA host ("xn--...") in its own script, for showing.
    std::optional<std::string> shownHost() const;
    // The query split into items; empty without a query.
    std::vector<QueryItem> queryItems() const;
    // Sets the query from decoded items. "+" is encoded too, so that a value reaches a
    // server that reads "+" as a space unchanged. No items: no query.
    void setQueryItems(const std::vector<QueryItem>& items);
    // Sets the path from decoded text.
    void setPath(std::string_view decoded) { path = encode(decoded, CharSet::path); }

    // Percent-encodes (UTF-8) every byte outside the set.
    static std::string encode(std::string_view text, CharSet allowed);
    // None when an escape is malformed or the bytes are not UTF-8.
    static std::optional<std::string> decode(std::string_view text);

    bool operator==(const Url&) const = default;
};
