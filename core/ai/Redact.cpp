#include "ai/Redact.h"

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
const Rx& secret() {
    static const Rx rx = Rx::plain("-----BEGIN [A-Z ]*PRIVATE KEY-----[\\s\\S]*?"
                                   "(?:-----END [A-Z ]*PRIVATE KEY-----|\\z)"
                                   "|\\bsk-(?:ant-)?[A-Za-z0-9_-]{16,}"
                                   "|\\bgh[pousr]_[A-Za-z0-9]{20,}"
                                   "|\\bgithub_pat_\\w{20,}"
                                   "|\\bAKIA[0-9A-Z]{16}\\b"
                                   "|\\bxox[abeprs]-[\\w-]{10,}"
                                   "|\\bAIza[\\w-]{30,}"
                                   "|\\beyJ[\\w-]{10,}\\.[\\w-]{10,}\\.[\\w-]{10,}"
                                   "|(?i)\\b(?:password|passwd|secret|token|api[_-]?key)\\s*[:=]\\s*\\S{6,}");
    return rx;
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
std::vector<std::string> emails(const std::string& text) {
    std::vector<std::string> out;
    const icu::UnicodeString source = Text::u16(text);
    const char16_t* buffer = source.getBuffer();
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> m(email().re().matcher(status));
    if (U_FAILURE(status)) return out;
    for (int32_t from = 0; from < source.length();) {
        const icu::UnicodeString rest(false, buffer + from, source.length() - from); // read-only alias
        m->reset(rest);
        m->setTimeLimit(200, status);
        if (!m->find(status) || U_FAILURE(status)) break;
        const int32_t start = m->start(status), end = m->end(status);
        if (U_FAILURE(status) || end <= start) break;
        out.push_back(Text::u8(rest, {start, end - start}));
        from += end;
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

    void hide(const Rx& pattern, const std::string& label,
              const std::function<bool(const std::string&)>& check) {
        std::vector<std::string> found;
        for (const auto& match : pattern.matches(text))
            if (match[0] && !match[0]->empty()) found.push_back(*match[0]);
        hide(found, label, check);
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

Redacted apply(std::string_view text, bool personal) {
    Pass pass{Text::sanitize(text), {}, {}};
    const auto any = [](const std::string&) { return true; };
    pass.hide(secret(), "SECRET", any);
    pass.hide(card(), "CARD", [](const std::string& m) { return luhn(std::u32string_view(digits(m))); });
    if (personal) {
        pass.hide(emails(pass.text), "EMAIL", any);
        pass.hide(phone(), "PHONE", [](const std::string& m) { return digits(m).size() > 8; });
    }
    return {std::move(pass.text), std::move(pass.map)};
}

std::string restore(std::string_view text, const Map& map) {
    std::string out(text);
    for (const auto& [placeholder, hidden] : map)
        replaceAll(out, placeholder, hidden);
    return out;
}

} // namespace Redact
