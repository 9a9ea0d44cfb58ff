/*
 * Recognises phone numbers, file paths, JSON and single words, and lists mail and chat
 * applications. The text recognisers start with cheap tests of length, shape or first character
 * and do the costlier work only for what remains. The JSON functions share one event reader:
 * DepthCheck merely validates and limits nesting, while CompactWriter also produces output. Pretty
 * printing is the one path that builds a document, and only after the depth check has passed.
 */
#include "classifier/Everyday.h"

#include <memory>
#include <vector>

#include <nlohmann/json.hpp>
#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include "text/Rx.h"
#include "text/Text.h"

namespace Everyday {

namespace {

const Rx& phoneShape() {
    static const Rx rx = Rx::plain(R"(^\+?[\d\s().-]{8,22}$)");
    return rx;
}

const Rx& isoDate() {
    static const Rx rx = Rx::plain(R"(^\d{4}[-./]\d{1,2}[-./]\d{1,2}$)");
    return rx;
}

// The first form needs a leading "/", "~/", "./" or "../". The second is relative and needs both a
// directory and an extension, so "src/main.cpp:10:5" passes while "main.cpp" and "and/or" do not.
const Rx& pathShape() {
    static const Rx rx = Rx::plain(R"(^(?:~|\.{1,2})?/[^\s:]+(?::\d+(?::\d+)?)?$)"
                                   R"(|^(?:[\w.@-]+/)+[\w.@-]+\.\w{1,8}(?::\d+(?::\d+)?)?$)");
    return rx;
}

bool isNumber(UChar32 c) {
    return u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

// A character is a letter when its first code point is alphabetic (any script).
bool isLetter(std::string_view character) {
    int32_t i = 0;
    UChar32 c;
    U8_NEXT(reinterpret_cast<const uint8_t*>(character.data()), i, static_cast<int32_t>(character.size()), c);
    // U8_NEXT makes c negative for ill-formed UTF-8, which then counts as no letter.
    return c >= 0 && u_hasBinaryProperty(c, UCHAR_ALPHABETIC);
}

// Minimal JSON reader events: nesting depth only. Returning false stops the parser.
struct DepthCheck {
    using Json = nlohmann::json;
    int depth = 0;
    bool null() { return true; }
    bool boolean(bool) { return true; }
    bool number_integer(Json::number_integer_t) { return true; }
    bool number_unsigned(Json::number_unsigned_t) { return true; }
    bool number_float(Json::number_float_t, const Json::string_t&) { return true; }
    bool string(Json::string_t&) { return true; }
    bool binary(Json::binary_t&) { return true; }
    bool key(Json::string_t&) { return true; }
    // The depth is raised before the test, so 512 open containers are accepted and the 513th stops
    // the reader.
    bool start_object(std::size_t) { return ++depth <= kMaxJsonDepth; }
    bool end_object() { return --depth, true; }
    bool start_array(std::size_t) { return ++depth <= kMaxJsonDepth; }
    bool end_array() { return --depth, true; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }
};

// Writes the compact form straight from the reader's events, keys in input order: no
// document is built, so no object with many keys grows quadratically.
struct CompactWriter : DepthCheck {
    std::string out;
    std::vector<bool> first; // per open container: nothing written in it yet
    bool afterKey = false;

    // Going through dump gives strings their quotes and escapes. The replace handler substitutes
    // U+FFFD for ill-formed UTF-8 where the default would throw.
    template <class T> static std::string scalar(T value) {
        return Json(value).dump(-1, ' ', false, Json::error_handler_t::replace);
    }
    // Writes the comma due before the next item, if any. In [1,2] the flag is true before 1, so
    // nothing is written, and false before 2, so a comma is. A value right after its key takes
    // none, since the key has already dealt with it.
    void separate() {
        if (afterKey) {
            afterKey = false;
        } else if (!first.empty()) {
            if (!first.back()) out += ',';
            first.back() = false;
        }
    }
    bool value(std::string text) { return separate(), out += text, true; }
    bool open(char c) {
        // Has to run before the push, because the comma belongs to the enclosing container and not
        // to the new one.
        separate();
        out += c;
        first.push_back(true);
        return ++depth <= kMaxJsonDepth;
    }
    bool close(char c) {
        out += c;
        first.pop_back();
        return --depth, true;
    }

    bool null() { return value("null"); }
    bool boolean(bool v) { return value(v ? "true" : "false"); }
    bool number_integer(Json::number_integer_t v) { return value(scalar(v)); }
    bool number_unsigned(Json::number_unsigned_t v) { return value(scalar(v)); }
    // The source spelling is ignored and the parsed number written again, so 1.50 comes out as
    // 1.5.
    bool number_float(Json::number_float_t v, const Json::string_t&) { return value(scalar(v)); }
    bool string(Json::string_t& v) { return value(scalar(v)); }
    bool key(Json::string_t& k) {
        separate();
        out += scalar(k);
        out += ':';
        afterKey = true;
        return true;
    }
    bool start_object(std::size_t) { return open('{'); }
    bool end_object() { return close('}'); }
    bool start_array(std::size_t) { return open('['); }
    bool end_array() { return close(']'); }
};

// Sax must be the concrete type: the handlers are not virtual, so a CompactWriter passed as a
// DepthCheck would write nothing. The whole text has to be one JSON value; anything but white
// space after it fails the read.
template <class Sax> bool read(std::string_view text, Sax& sax) {
    try {
        return nlohmann::json::sax_parse(text.begin(), text.end(), &sax);
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

// Checks the shape, then collects the digits and applies limits the shape cannot express. "+1 555
// 010 0199" has 11 digits and gives "+15550100199".
std::optional<std::string> phone(std::string_view text) {
    // The shape allows at most 23 code points of at most 4 bytes; longer texts need no look.
    if (text.size() > 23 * 4) return std::nullopt;
    if (!phoneShape().found(text) || isoDate().found(text)) return std::nullopt;
    std::string digits;
    size_t count = 0;
    for (char32_t c : Text::codePoints(text)) {
        if (!isNumber(static_cast<UChar32>(c))) continue;
        // Digits of other scripts are counted and kept as they stand, not turned into ASCII.
        digits += Text::fromCodePoints(std::u32string(1, c));
        ++count;
    }
    if (count < 9 || count > 15) return std::nullopt;
    const bool plus = text.starts_with('+');
    // Without a "+", some separator is required, so a bare run of digits such as an order number
    // is refused.
    if (!plus && text.find_first_of(" -().") == std::string_view::npos) return std::nullopt;
    // A spaced minus reads as a subtraction: "12345 - 67890" has ten digits and would otherwise
    // pass.
    if (text.find(" + ") != std::string_view::npos || text.find(" - ") != std::string_view::npos)
        return std::nullopt;
    return (plus ? "+" : "") + digits;
}

// A ":line:column" suffix is part of the accepted shape and stays in the result; pathAndLine
// splits it off.
std::optional<std::string> path(std::string_view text) {
    if (!Text::gate(text, 0, 400) || text.find("://") != std::string_view::npos) return std::nullopt;
    if (!pathShape().found(text)) return std::nullopt;
    return std::string(text);
}

PathAndLine pathAndLine(std::string_view text) {
    std::vector<std::string_view> pieces;
    for (size_t start = 0;;) {
        const size_t colon = text.find(':', start);
        pieces.push_back(text.substr(start, colon == std::string_view::npos ? colon : colon - start));
        if (colon == std::string_view::npos) break;
        start = colon + 1;
    }
    // An optional sign and ASCII digits that fit a 64-bit integer.
    auto integer = [](std::string_view s) -> std::optional<int64_t> {
        const bool negative = s.starts_with('-');
        if (s.starts_with('-') || s.starts_with('+')) s.remove_prefix(1);
        // Nineteen digits always fit in 64 unsigned bits, so the sum cannot wrap before the range
        // test below.
        if (s.empty() || s.size() > 19) return std::nullopt;
        uint64_t v = 0;
        for (char c : s) {
            if (c < '0' || c > '9') return std::nullopt;
            v = v * 10 + static_cast<uint64_t>(c - '0');
        }
        const uint64_t max = negative ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX);
        if (v > max) return std::nullopt;
        // Negating as unsigned also covers the lowest value, whose magnitude does not fit int64_t.
        return negative ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
    };
    PathAndLine out;
    while (pieces.size() >= 2) {
        const auto number = integer(pieces.back());
        if (!number) break;
        out.line = number;
        pieces.pop_back();
    }
    // Puts back the colons that belong to the path: "a:b:7" gives "a:b".
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (i) out.path += ':';
        out.path += pieces[i];
    }
    return out;
}

// False covers malformed text as well as excessive depth; callers cannot tell the two apart.
bool jsonDepthWithin(std::string_view text) {
    DepthCheck check;
    return read(text, check);
}

bool isJSON(std::string_view text) {
    if (text.empty() || (text.front() != '{' && text.front() != '[')) return false;
    // Reading fails fast on most texts that are not JSON, so it goes before a slow count.
    const Text::Fit size = Text::lengthFit(text, 2, 2'000'000);
    if (size == Text::Fit::outside) return false;
    DepthCheck check;
    if (!read(text, check)) return false;
    // The quick fit may leave the length undecided; only then is the exact count needed.
    return size == Text::Fit::inside || Text::lengthWithin(text, 2, 2'000'000);
}

std::optional<std::string> json(std::string_view text, bool pretty) {
    // Trimming walks the whole text; skip it when neither end can be white space.
    const auto plain = [](char c) { return c > 0x20 && c < 0x7F; };
    // Declared outside the block because `text` may view it until the function returns.
    std::string trimmedText;
    if (text.empty() || !plain(text.front()) || !plain(text.back())) {
        trimmedText = Text::trimmed(text);
        text = trimmedText;
    }
    if (text.empty() || (text.front() != '{' && text.front() != '[')) return std::nullopt;
    if (!pretty) {
        // One pass both validates and writes, and the writer applies the same depth limit.
        // Repeated keys all survive here, whereas the pretty form keeps only the last value of
        // each.
        CompactWriter writer;
        if (!read(text, writer)) return std::nullopt;
        // A member is not moved implicitly on return, so without std::move the whole output would
        // be copied.
        return std::move(writer.out);
    }
    // The writer recurses per level, so the depth is checked before building the document.
    DepthCheck check;
    if (!read(text, check)) return std::nullopt;
    try {
        // With exceptions turned off, a failed parse gives a discarded value, which the next test
        // rejects as neither object nor array.
        const nlohmann::json value = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
        if (!value.is_object() && !value.is_array()) return std::nullopt;
        return value.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// "don't" passes; "mp3" and "rock-" fail because their last character is not a letter.
bool isWord(std::string_view text) {
    if (!Text::gate(text, 2, 30)) return false;
    const std::vector<std::string> chars = Text::characters(text);
    if (chars.size() < 2 || !isLetter(chars.front()) || !isLetter(chars.back())) return false;
    for (const std::string& c : chars)
        if (!isLetter(c) && c != "-" && c != "'" && c != "’") return false;
    return true;
}

// Ids are compared exactly, case included, so each packaging of a program needs its own entry.
const std::set<std::string, std::less<>>& messagingApps() {
    static const std::set<std::string, std::less<>> apps = {
        "com.apple.mail", "com.apple.MobileSMS", "com.tinyspeck.slackmacgap", "net.whatsapp.WhatsApp",
        "ru.keepcoder.Telegram", "com.hnc.Discord", "com.microsoft.Outlook", "com.microsoft.teams2",
        "com.readdle.smartemail-Mac", "com.superhuman.electron", "com.facebook.archon",
        // The same programs on Linux, as packaged and as Flatpaks.
        "slack", "com.slack.Slack", "org.telegram.desktop", "telegram-desktop", "discord",
        "com.discordapp.Discord",
        // Mail and chat clients of Linux desktops.
        "thunderbird", "org.mozilla.Thunderbird", "net.thunderbird.Thunderbird", "org.gnome.Evolution",
        "evolution", "org.gnome.Geary", "geary", "org.signal.Signal", "signal-desktop", "signal"};
    return apps;
}

} // namespace Everyday
