/*
 * Cuts a URL text into its components, joins them again, and converts between decoded text and
 * percent escapes. Parsing works from left to right, each step consuming its part of the text and
 * checking it against the characters allowed there, so the fields it fills are still encoded.
 * Joining copies the fields back and checks little beyond the scheme, the port and the layout, so
 * code that sets a field must encode it first. Links typed by a person are repaired piece by piece
 * and then put through the same strict parser. Hosts in other scripts go through one ICU
 * converter, created on first use and shared.
 */
#include "text/Url.h"

#include <memory>

#include <unicode/bytestream.h>
#include <unicode/idna.h>

#include "text/Text.h"

namespace {

// Plain range tests, independent of the locale. A byte of a multi-byte UTF-8 character falls
// outside the ranges whether `char` is signed or not, so the sets built on these tests hold ASCII
// only.
bool isAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isHex(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool isUnreserved(char c) {
    return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~';
}
bool isSubDelim(char c) {
    switch (c) {
    case '!':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case ';':
    case '=':
        return true;
    default:
        return false;
    }
}

// The first character must be a letter, so "1a" and the empty text are refused while "a1+b"
// passes.
bool isSchemeText(std::string_view s) {
    if (s.empty() || !isAlpha(s[0])) return false;
    for (char c : s)
        if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') return false;
    return true;
}

// Empty text passes, which lets "host:" through with a port that is present but empty. The size of
// the number is not limited.
bool isDigits(std::string_view s) {
    for (char c : s)
        if (!isDigit(c)) return false;
    return true;
}

// Every character is allowed by `ok` or is a well-formed percent escape.
template <class Pred> bool isEncoded(std::string_view s, Pred ok) {
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%') {
            // Both digits must lie inside the text: "%41" has size 3 and passes at i = 0 (2 < 3),
            // while "%4" is refused.
            if (i + 2 >= s.size() || !isHex(s[i + 1]) || !isHex(s[i + 2])) return false;
            i += 2;
        } else if (!ok(s[i])) {
            return false;
        }
    }
    return true;
}

bool isPchar(char c) {
    return isUnreserved(c) || isSubDelim(c) || c == ':' || c == '@';
}
bool isPathChar(char c) {
    return isPchar(c) || c == '/';
}
bool isQueryChar(char c) {
    return isPchar(c) || c == '/' || c == '?';
}
// ":" is included because the user info is checked as a whole, before it is split into user and
// password.
bool isUserChar(char c) {
    return isUnreserved(c) || isSubDelim(c) || c == ':';
}
bool isRegNameChar(char c) {
    return isUnreserved(c) || isSubDelim(c);
}
// Inside "[...]": IPv6 and IPvFuture literals.
bool isLiteralChar(char c) {
    return isUnreserved(c) || isSubDelim(c) || c == ':';
}

// "%" is in none of these sets, so `encode` escapes it and the result decodes back to the same
// text.
bool allowedIn(Url::CharSet set, char c) {
    using S = Url::CharSet;
    switch (set) {
    case S::user:
    case S::password:
        // Without ":", since `parseAuthority` ends the user at the first one; a ":" within a name
        // has to be written "%3A".
        return isUnreserved(c) || isSubDelim(c);
    case S::host:
        return isUnreserved(c) || isSubDelim(c) || c == ':' || c == '[' || c == ']';
    case S::path:
        // ";" stays encoded in paths, as the platform's path set has it.
        return (isPchar(c) && c != ';') || c == '/';
    case S::query:
    case S::fragment:
        return isQueryChar(c);
    case S::queryItem:
        // These three would change how the query is read back: the item "a&b=c+d" has to become
        // "a%26b%3Dc%2Bd" to stay one name or one value.
        return isQueryChar(c) && c != '&' && c != '=' && c != '+';
    }
    return false;
}

// Splits "userinfo@host:port" into the URL's fields; false when a part is malformed.
bool parseAuthority(std::string_view a, Url& url) {
    // The last "@" ends the user info. An earlier one then lies inside `info`, where `isUserChar`
    // refuses it.
    if (auto at = a.rfind('@'); at != std::string_view::npos) {
        std::string_view info = a.substr(0, at);
        if (!isEncoded(info, isUserChar)) return false;
        if (auto colon = info.find(':'); colon != std::string_view::npos) {
            url.user = std::string(info.substr(0, colon));
            url.password = std::string(info.substr(colon + 1));
        } else {
            url.user = std::string(info);
        }
        a = a.substr(at + 1);
    }
    std::string_view host;
    std::string_view rest;
    // A bracketed literal is cut at "]" first, because its own colons would otherwise be taken for
    // the port: "[::1]:80" gives the host "[::1]" and the rest ":80".
    if (!a.empty() && a[0] == '[') {
        auto close = a.find(']');
        if (close == std::string_view::npos) return false;
        host = a.substr(0, close + 1);
        // Checks the characters between the brackets, not whether they form an address.
        if (!isEncoded(host.substr(1, host.size() - 2), isLiteralChar)) return false;
        rest = a.substr(close + 1);
        if (!rest.empty() && rest[0] != ':') return false;
    } else {
        auto colon = a.find(':');
        host = a.substr(0, colon);
        rest = colon == std::string_view::npos ? std::string_view() : a.substr(colon);
        if (!isEncoded(host, isRegNameChar)) return false;
    }
    // `rest` is empty or starts with ":". A lone ":" sets an empty port rather than none, so
    // `string` writes the colon again.
    if (!rest.empty()) {
        std::string_view port = rest.substr(1);
        if (!isDigits(port)) return false;
        url.port = std::string(port);
    }
    url.host = std::string(host);
    return true;
}

} // namespace

std::optional<Url> Url::parse(std::string_view text) {
    if (text.empty()) return std::nullopt;
    Url url;
    std::string_view rest = text;

    // The first delimiter decides: in "a/b:c" the slash comes before the colon, so there is no
    // scheme, while "localhost:80" reads as the scheme "localhost" with the path "80".
    if (auto end = rest.find_first_of(":/?#"); end != std::string_view::npos && rest[end] == ':') {
        // A first segment with ":" is a scheme or nothing: a relative path may not hold one.
        if (!isSchemeText(rest.substr(0, end))) return std::nullopt;
        url.scheme = std::string(rest.substr(0, end));
        rest = rest.substr(end + 1);
    }
    if (rest.substr(0, 2) == "//") {
        rest = rest.substr(2);
        auto end = rest.find_first_of("/?#");
        if (!parseAuthority(rest.substr(0, end), url)) return std::nullopt;
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    }
    auto pathEnd = rest.find_first_of("?#");
    std::string_view path = rest.substr(0, pathEnd);
    if (!isEncoded(path, isPathChar)) return std::nullopt;
    url.path = std::string(path);
    rest = pathEnd == std::string_view::npos ? std::string_view() : rest.substr(pathEnd);

    // A bare "?" gives a query that is present but empty, distinct from none. For "?a=1#f", `end`
    // is 4 and the query is the 3 characters from index 1, "a=1".
    if (!rest.empty() && rest[0] == '?') {
        auto end = rest.find('#');
        std::string_view query =
            rest.substr(1, end == std::string_view::npos ? std::string_view::npos : end - 1);
        if (!isEncoded(query, isQueryChar)) return std::nullopt;
        url.query = std::string(query);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    }
    if (!rest.empty()) { // rest[0] == '#'
        std::string_view fragment = rest.substr(1);
        // A later "#" is part of the fragment, as the platform parsers have always let it be.
        if (!isEncoded(fragment, [](char c) { return isQueryChar(c) || c == '#'; })) return std::nullopt;
        url.fragment = std::string(fragment);
    }
    return url;
}

// Only the scheme is asked for, not an authority, so "mailto:a" counts as absolute.
bool Url::isAbsolute(std::string_view text) {
    auto url = parse(text);
    return url && url->scheme;
}

std::optional<std::string> Url::string() const {
    std::string out;
    if (scheme) {
        if (!isSchemeText(*scheme)) return std::nullopt;
        out += *scheme + ":";
    }
    if (host) {
        // Without the slash the path would run into the authority: host "h" and path "x" would
        // read back as the host "hx".
        if (!path.empty() && path[0] != '/') return std::nullopt;
        if (port && !isDigits(*port)) return std::nullopt;
        out += "//";
        // A password without a user is written as ":password@", which parses back with an empty
        // user instead of none.
        if (user || password) {
            out += user.value_or("");
            if (password) out += ":" + *password;
            out += "@";
        }
        out += *host;
        if (port) out += ":" + *port;
    } else {
        if (user || password || port) return std::nullopt;
        // The parser would take such a path for an authority.
        if (path.substr(0, 2) == "//") return std::nullopt;
        if (!scheme) {
            auto segment = path.substr(0, path.find('/'));
            // A colon in the first segment would read back as the end of a scheme. One after a
            // slash, as in "./a:b", does no harm.
            if (segment.find(':') != std::string::npos) return std::nullopt;
        }
    }
    out += path;
    if (query) out += "?" + *query;
    if (fragment) out += "#" + *fragment;
    return out;
}

std::optional<std::string> Url::decodedHost() const {
    if (!host) return std::nullopt;
    std::string_view h = *host;
    // An IP literal's host is the address without its brackets.
    if (h.size() >= 2 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
    // When the host does not decode, for example because "%FF" is not UTF-8, it is returned as it
    // stands, so none means only that there is no host.
    return decode(h).value_or(std::string(h));
}

// Empty items are kept: "a=1&&b" gives three, the middle one with an empty name and no value. "+"
// stays a plus sign, as `decode` handles percent escapes only.
std::vector<Url::QueryItem> Url::queryItems() const {
    std::vector<QueryItem> items;
    if (!query || query->empty()) return items;
    std::string_view q = *query;
    while (true) {
        auto amp = q.find('&');
        std::string_view raw = q.substr(0, amp);
        QueryItem item;
        item.raw = std::string(raw);
        // Only the first "=" splits, so "a=b=c" has the name "a" and the value "b=c".
        auto eq = raw.find('=');
        std::string_view name = raw.substr(0, eq);
        item.name = decode(name).value_or(std::string(name));
        if (eq != std::string_view::npos) {
            std::string_view value = raw.substr(eq + 1);
            item.value = decode(value).value_or(std::string(value));
        }
        items.push_back(std::move(item));
        if (amp == std::string_view::npos) break;
        q = q.substr(amp + 1);
    }
    return items;
}

void Url::setQueryItems(const std::vector<QueryItem>& items) {
    if (items.empty()) {
        query.reset();
        return;
    }
    std::string q;
    for (size_t i = 0; i < items.size(); ++i) {
        // `raw` is ignored here; the text is built anew from the name and value, so an item's
        // original escapes may change.
        const auto& item = items[i];
        if (i > 0) q += "&";
        q += encode(item.name, CharSet::queryItem);
        // A missing value writes "a" and an empty one "a=", the same distinction `queryItems`
        // makes when reading.
        if (item.value) q += "=" + encode(*item.value, CharSet::queryItem);
    }
    query = q;
}

// Expects decoded text. Encoding twice is not harmless: "%41" becomes "%2541".
std::string Url::encode(std::string_view text, CharSet allowed) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (allowedIn(allowed, c)) {
            out += c;
        } else {
            // Unsigned, so that the shift gives an index from 0 to 15 for bytes above 0x7F too:
            // "é" is C3 A9 and becomes "%C3%A9".
            auto b = static_cast<unsigned char>(c);
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 0xF];
        }
    }
    return out;
}

std::optional<std::string> Url::decode(std::string_view text) {
    // Valid only after `isHex`. Setting bit 0x20 turns "F" into "f", which gives 15, so "%C3" is
    // 12 * 16 + 3 = 195.
    auto hex = [](char c) { return isDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10; };
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2])) return std::nullopt;
        out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
        i += 2;
    }
    // Checked on the whole result, since one character may be spread over several escapes and is
    // incomplete until the last of them.
    if (!Text::isValidUtf8(out)) return std::nullopt;
    return out;
}

namespace {

// Created once, on the first call, and owned by the static, so callers must not delete it. A
// failed creation is remembered as null, and `idnaName` then returns none on every call.
const icu::IDNA* idna() {
    static const std::unique_ptr<icu::IDNA> converter = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::IDNA> made(
            icu::IDNA::createUTS46Instance(UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE |
                                               UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ,
                                           status));
        return U_SUCCESS(status) ? std::move(made) : nullptr;
    }();
    return converter.get();
}

// A host name through IDNA, either way; none when it is no valid name.
std::optional<std::string> idnaName(std::string_view name, bool toASCII) {
    const icu::IDNA* converter = idna();
    if (!converter) return std::nullopt;
    std::string out;
    icu::StringByteSink<std::string> sink(&out);
    icu::IDNAInfo info;
    UErrorCode status = U_ZERO_ERROR;
    const icu::StringPiece piece(name.data(), static_cast<int32_t>(name.size()));
    if (toASCII)
        converter->nameToASCII_UTF8(piece, sink, info, status);
    else
        converter->nameToUnicodeUTF8(piece, sink, info, status);
    // ICU reports a bad name in `info` while `status` still says success, so both must be tested
    // before `out` is used.
    if (U_FAILURE(status) || info.hasErrors()) return std::nullopt;
    return out;
}

// Every byte `ok` refuses percent-encoded; a "%" that begins a well-formed escape is kept.
template <class Pred> std::string encodeLoosely(std::string_view s, Pred ok) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        // Only the "%" is decided here; the two digits pass through `ok` on the next rounds, so
        // `ok` must accept hex digits. "%41" stays as it is, while "100%" becomes "100%25".
        const bool escape = c == '%' && i + 2 < s.size() && isHex(s[i + 1]) && isHex(s[i + 2]);
        if (escape || (c != '%' && ok(c))) {
            out += c;
        } else {
            const auto b = static_cast<unsigned char>(c);
            out += '%';
            out += hex[b >> 4];
            out += hex[b & 15];
        }
    }
    return out;
}

} // namespace

std::optional<std::string> Url::fromText(std::string_view text) {
    if (!Text::isValidUtf8(text)) return std::nullopt;
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos || !isSchemeText(text.substr(0, colon)) ||
        text.substr(colon + 1, 2) != "//")
        return std::nullopt;
    const std::string_view scheme = text.substr(0, colon + 3);
    std::string_view rest = text.substr(colon + 3);
    const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    rest.remove_prefix(authority.size());

    // "user:password@host:port"; only a name host may be in another script.
    std::string_view info, host = authority, port;
    if (const size_t at = host.rfind('@'); at != std::string_view::npos) {
        // `info` keeps its "@", and `port` below keeps its ":", so each can be appended as it is,
        // or as nothing when absent.
        info = host.substr(0, at + 1);
        host.remove_prefix(at + 1);
    }
    // A bracketed literal is left whole with its port, since its last colon may belong to the
    // address; being ASCII, it is then copied unchanged.
    if (host.empty() || host[0] != '[') {
        if (const size_t c = host.rfind(':'); c != std::string_view::npos) {
            port = host.substr(c);
            host = host.substr(0, c);
        }
    }
    std::string out(scheme);
    out += encodeLoosely(info, [](char c) { return isUserChar(c) || c == '@'; });
    bool ascii = true;
    for (char c : host)
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    // An ASCII host skips IDNA and keeps its spelling and case. An empty host counts as ASCII too.
    if (ascii) {
        out += host;
    } else {
        const auto name = idnaName(host, true);
        if (!name) return std::nullopt;
        out += *name;
    }
    out += port;

    // The fragment is cut off before the "?" is looked for: in "/a#b?c" the question mark belongs
    // to the fragment "b?c", and there is no query.
    const size_t hash = rest.find('#');
    const std::string_view beforeFragment = rest.substr(0, hash);
    const size_t question = beforeFragment.find('?');
    out += encodeLoosely(beforeFragment.substr(0, question), isPathChar);
    if (question != std::string_view::npos)
        out += encodeLoosely(beforeFragment.substr(question), isQueryChar);
    if (hash != std::string_view::npos)
        out += "#" + encodeLoosely(rest.substr(hash + 1), [](char c) { return isQueryChar(c) || c == '#'; });
    // The host and port were copied without a check, so the strict parser decides at the end: a
    // port that is not digits or a space in the host gives none here.
    if (!isAbsolute(out)) return std::nullopt;
    return out;
}

std::optional<std::string> Url::shownHost() const {
    auto decoded = decodedHost();
    if (!decoded) return decoded;
    const std::string lower = Text::lowercased(*decoded);
    // Looks for the prefix in any case and at the start of a label only, so "axn--b.com" is
    // returned without a conversion.
    if (lower.rfind("xn--", 0) != 0 && lower.find(".xn--") == std::string::npos) return decoded;
    // A name that ICU refuses is shown in its "xn--" form rather than dropped.
    if (auto name = idnaName(*decoded, false)) return name;
    return decoded;
}
