#include "ai/Redact.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include <unicode/uchar.h>

#include "text/Rx.h"
#include "text/Text.h"

namespace Redact {

namespace {

// A private key cut off before its END line is still a private key: the block then runs
// to the end of the text rather than leaking the part that was selected.
// Every key alternative but the web token's; see webToken() for that one.
const Rx& secret() {
    static const Rx rx = Rx::plain("-----BEGIN [A-Z ]*PRIVATE KEY-----[\\s\\S]*?"
                                   "(?:-----END [A-Z ]*PRIVATE KEY-----|\\z)"
                                   "|\\bsk-(?:ant-)?[A-Za-z0-9_-]{16,}"
                                   "|\\bgh[pousr]_[A-Za-z0-9]{20,}"
                                   "|\\bgithub_pat_\\w{20,}"
                                   "|\\bAKIA[0-9A-Z]{16}\\b"
                                   "|\\bxox[abeprs]-[\\w-]{10,}"
                                   "|\\bAIza[\\w-]{30,}"
                                   "|(?i)\\b(?:password|passwd|secret|token|api[_-]?key)\\s*[:=]\\s*\\S{6,}");
    return rx;
}

// A JSON Web Token, "\\beyJ[\\w-]{10,}\\.[\\w-]{10,}\\.[\\w-]{10,}", searched for apart from the
// other keys. As one more alternative it tries every "eyJ" of a long run such as
// "eyJ-eyJ-eyJ-..." and scans the rest of the run each time, which takes quadratic time
// and hits the match limit on a few thousand characters. Its first run reaches to the end
// of the run of "[\\w-]" it starts in, so when the first "eyJ" of a run is no token, no
// later one of the same run is: one look per run finds the same tokens in linear time.
const Rx& tokenStart() {
    static const Rx rx = Rx::plain("\\beyJ[\\w-]*+");
    return rx;
}

const Rx& token() {
    static const Rx rx = Rx::plain("eyJ[\\w-]{10,}+\\.[\\w-]{10,}+\\.[\\w-]{10,}+");
    return rx;
}

Rx::Next webToken(const icu::UnicodeString& text, int32_t from, int32_t limit) {
    while (from < text.length()) {
        const Rx::Next start = tokenStart().next(text, from, limit);
        if (!start || !*start) return start;
        const Text::Range16 run = (*start)->range;
        const Rx::Next whole = token().at(text, run.start, limit);
        if (!whole || *whole) return whole;
        from = std::max(run.end(), run.start + 1);
    }
    return std::optional<Rx::Hit>();
}

// The key matches in order, without overlaps, as one pattern of all the alternatives would
// find them. No two alternatives can match at the same place, so the earlier match wins.
std::optional<std::vector<std::string>> secrets(const std::string& utf8, int32_t limit) {
    const icu::UnicodeString text = Text::u16(utf8);
    std::vector<std::string> out;
    Rx::Next key = secret().next(text, 0, limit), jwt = webToken(text, 0, limit);
    while (true) {
        if (!key || !jwt) return std::nullopt;
        const std::optional<Rx::Hit> a = *key, b = *jwt;
        if (!a && !b) return out;
        const Rx::Hit& hit = !b || (a && a->range.start < b->range.start) ? *a : *b;
        out.push_back(Text::u8(text, hit.range));
        const int32_t from = std::max(hit.range.end(), hit.range.start + 1);
        if (a && a->range.start < from) key = secret().next(text, from, limit);
        if (b && b->range.start < from) jwt = webToken(text, from, limit);
    }
}

const Rx& card() {
    static const Rx rx = Rx::plain("\\b\\d(?:[ -]?\\d){12,18}\\b");
    return rx;
}

// The address pattern with one addition: a match can only begin where a run of address
// characters begins. That finds the same leftmost matches (an address reaches back to
// the start of its run), but a long run without "@" is scanned once instead of once per
// character, which would otherwise hit the match time limit and leave later addresses in.
const Rx& email() {
    static const Rx rx = Rx::plain("(?<![A-Za-z0-9._%+-])[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,}");
    return rx;
}

// Every match, each search starting afresh where the previous match ended. The search runs
// over the rest of the text alone, so the look-behind cannot see the end of the previous
// match (ICU's look-behind ignores opaque region bounds): the same matches as a search
// that simply went on from there.
std::optional<std::vector<std::string>> emails(const std::string& text, int32_t limit) {
    std::vector<std::string> out;
    const icu::UnicodeString source = Text::u16(text);
    const char16_t* buffer = source.getBuffer();
    for (int32_t from = 0; from < source.length();) {
        const icu::UnicodeString rest(false, buffer + from, source.length() - from); // read-only alias
        const Rx::Next hit = email().next(rest, 0, limit);
        if (!hit) return std::nullopt;
        if (!*hit) break;
        const Text::Range16 range = (*hit)->range;
        if (range.length <= 0) break;
        out.push_back(Text::u8(rest, range));
        from += range.end();
    }
    return out;
}

// Every whole match, or none when the matcher gave up before the end.
std::optional<std::vector<std::string>> all(const Rx& pattern, const std::string& utf8, int32_t limit) {
    const icu::UnicodeString text = Text::u16(utf8);
    std::vector<std::string> out;
    for (int32_t from = 0; from < text.length();) {
        const Rx::Next hit = pattern.next(text, from, limit);
        if (!hit) return std::nullopt;
        if (!*hit) break;
        const Text::Range16 range = (*hit)->range;
        if (range.length > 0) out.push_back(Text::u8(text, range));
        from = std::max(range.end(), range.start + 1);
    }
    return out;
}

const Rx& phone() {
    static const Rx rx = Rx::plain("(?<![\\w.])\\+?\\d[\\d ().-]{7,}\\d\\b");
    return rx;
}

std::u32string digits(std::string_view match) {
    std::u32string out;
    for (char32_t c : Text::codePoints(match))
        if (u_isdigit(static_cast<UChar32>(c))) out += c;
    return out;
}

bool luhn(std::u32string_view digits) {
    if (digits.size() < 13 || digits.size() > 19) return false;
    int sum = 0;
    for (size_t position = 0; position < digits.size(); ++position) {
        const int32_t value = u_charDigitValue(static_cast<UChar32>(digits[digits.size() - 1 - position]));
        if (value < 0) return false;
        if (position % 2 == 1) {
            const int doubled = value * 2;
            sum += doubled > 9 ? doubled - 9 : doubled;
        } else {
            sum += value;
        }
    }
    return sum % 10 == 0;
}

void replaceAll(std::string& text, const std::string& what, const std::string& with) {
    if (what.empty()) return;
    std::string out;
    size_t from = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, from)) {
        out.append(text, from, at - from);
        out += with;
        from = at + what.size();
    }
    if (from == 0) return;
    out.append(text, from, std::string::npos);
    text = std::move(out);
}

struct Pass {
    std::string text;
    Map map;
    std::map<std::string, int> counters;

    bool hides(const std::string& value) const {
        for (const auto& [placeholder, hidden] : map)
            if (hidden == value) return true;
        return false;
    }

    // The matches are taken before any replacement of the pass, so a match that an earlier
    // replacement swallowed still gets its number and entry.
    void hide(const std::vector<std::string>& matches, const std::string& label,
              const std::function<bool(const std::string&)>& check) {
        for (const auto& value : matches) {
            if (!check(value) || hides(value)) continue;
            const std::string placeholder = "[" + label + "-" + std::to_string(++counters[label]) + "]";
            map[placeholder] = value;
            replaceAll(text, value, placeholder);
        }
    }
};

} // namespace

bool luhn(std::string_view digits) {
    return luhn(std::u32string_view(Text::codePoints(digits)));
}

std::optional<Redacted> apply(std::string_view text, bool personal, int32_t timeLimit) {
    Pass pass{Text::sanitize(text), {}, {}};
    const auto any = [](const std::string&) { return true; };
    // A pass that could not look at the whole text ends the redaction: the rest of the text
    // may hold what it was looking for.
    const auto hide = [&](const std::optional<std::vector<std::string>>& found, const std::string& label,
                          const std::function<bool(const std::string&)>& check) {
        if (!found) return false;
        pass.hide(*found, label, check);
        return true;
    };
    if (!hide(secrets(pass.text, timeLimit), "SECRET", any)) return std::nullopt;
    if (!hide(all(card(), pass.text, timeLimit), "CARD",
              [](const std::string& m) { return luhn(std::u32string_view(digits(m))); }))
        return std::nullopt;
    if (personal) {
        if (!hide(emails(pass.text, timeLimit), "EMAIL", any)) return std::nullopt;
        if (!hide(all(phone(), pass.text, timeLimit), "PHONE",
                  [](const std::string& m) { return digits(m).size() > 8; }))
            return std::nullopt;
    }
    return Redacted{std::move(pass.text), std::move(pass.map)};
}

std::string restore(std::string_view text, const Map& map) {
    std::string out(text);
    for (const auto& [placeholder, hidden] : map)
        replaceAll(out, placeholder, hidden);
    return out;
}

} // namespace Redact
