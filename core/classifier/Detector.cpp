#include "classifier/Detector.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "classifier/AddressRecognizer.h"
#include "classifier/Calc.h"
#include "classifier/DetectorDates.h"
#include "classifier/DetectorMeasures.h"
#include "classifier/ErrorTrace.h"
#include "classifier/Everyday.h"
#include "text/Text.h"
#include "text/Url.h"

namespace Detector {

const Rx& email() {
    static const Rx rx("^[^\\s@]+@[^\\s@]+\\.[a-z]{2,}$");
    return rx;
}

const Rx& url() {
    static const Rx rx(
        "^(https?://\\S+|(?:[\\w-]+\\.)+(?:com|app|org|net|io|dev|co|in|ai|me|uk|ca)(?:[/?#]\\S*)?)$");
    return rx;
}

const Rx& hex() {
    static const Rx rx("^#(?:[0-9a-f]{3}|[0-9a-f]{6})$");
    return rx;
}

const Rx& mathShape() {
    static const Rx rx("[\\d)]\\s*[+*/×÷]\\s*[-(\\d]|[\\d)]\\s+-\\s+[(\\d]");
    return rx;
}

const Rx& slashedDate() {
    static const Rx rx("^\\d{1,4}/\\d{1,2}/\\d{1,4}$");
    return rx;
}

namespace {

// Byte tops of the steps that have no length gate of their own, far above any real
// selection of the kind: past them a pattern would only scan megabytes for a sure miss.
constexpr size_t kMaxEmailBytes = 4096;  // an address has at most 254 characters
constexpr size_t kMaxLinkBytes = 65536;  // longer than any link a browser keeps
constexpr size_t kMaxHexBytes = 28;      // "#" and six digits, in any encoding
constexpr size_t kMaxMathsBytes = 65536; // no expression anyone selects is longer
// Past this many bytes a selection is longer than any step but the JSON test and the word
// count looks at (the error test's gate is the widest), so it is not checked or made valid
// whole (each bad byte would grow to three): the word count reads bytes, the JSON reader
// refuses ill-formed UTF-8 itself, and the core, when that is short, is made valid for the
// steps that read it.
constexpr size_t kWholeBytes = 1 << 20;
static_assert(kWholeBytes > Text::gateBytes(20000) && kWholeBytes > kMaxLinkBytes);

bool within(std::string_view text, size_t most) {
    return Text::gate(text, 0, most);
}

// The trimmed text without its trailing run of . , ; : ! ? (what replacing "[.,;:!?]+$"
// gives on a text that does not end in a line break).
std::string_view coreOf(std::string_view trimmed) {
    size_t end = trimmed.size();
    while (end > 0 && std::string_view(".,;:!?").find(trimmed[end - 1]) != std::string_view::npos)
        --end;
    return trimmed.substr(0, end);
}

std::optional<std::string> link(std::string_view core, const icu::UnicodeString& core16) {
    if (!url().found(core16)) return std::nullopt;
    // Only a real scheme is kept: "httpbin.org" is a bare domain like any other.
    const std::string lower = Text::lowercased(core);
    const bool hasScheme = lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0;
    // The encoded form: the opener and every later step get a URL, the user's text may be
    // an IRI.
    return Url::fromText(hasScheme ? std::string(core) : "https://" + std::string(core));
}

std::optional<double> maths(std::string_view core) {
    if (core.size() > kMaxMathsBytes) return std::nullopt;
    std::string_view e = core;
    if (!e.empty() && e.back() == '=') e.remove_suffix(1);
    const std::string expr = Text::trimmedSpaces(e);
    if (expr.empty()) return std::nullopt;
    UChar32 c = 0;
    int32_t i = 0;
    U8_NEXT(expr.data(), i, static_cast<int32_t>(expr.size()), c);
    const bool number = u_getIntPropertyValue(c, UCHAR_GENERAL_CATEGORY_MASK) & U_GC_N_MASK;
    if (!number && c != '-' && c != '(') return std::nullopt;
    const icu::UnicodeString expr16 = Text::u16(expr);
    if (!mathShape().found(expr16) || slashedDate().found(expr16)) return std::nullopt;
    return Calc::evaluate(expr);
}

std::optional<std::string> address(std::string_view trimmed) {
    if (!within(trimmed, 200)) return std::nullopt;
    const icu::UnicodeString trimmed16 = Text::u16(trimmed);
    const auto range = AddressRecognizer::first(trimmed16);
    if (!range || range->length * 10 < trimmed16.length() * 7) return std::nullopt;
    std::string found = Text::u8(trimmed16, *range);
    // CR LF is one line break, like a lone line feed.
    for (size_t at = 0; (at = found.find('\n', at)) != std::string::npos;) {
        const bool crlf = at > 0 && found[at - 1] == '\r';
        if (crlf) --at;
        found.replace(at, crlf ? 2 : 1, ", ");
        at += 2;
    }
    return found;
}

// The steps in their order over the trimmed selection and its core, both valid UTF-8 where a
// step may read them (see `detect`): every step reads a view and copies only what it keeps.
Kind classify(std::string_view trimmed, std::string_view core, Instant now,
              const std::set<std::string>& off) {
    const auto skipped = [&](const char* name) { return off.count(name) > 0; };
    if (trimmed.empty()) return Kind::Text{};

    // E-mail, link and colour patterns allow no white space anywhere, yet their "$" also
    // matches before a final line break ("#abc\u2028." would be black); a selection with any
    // white space (every long one) skips the conversion and the three matches.
    if (core.size() <= kMaxLinkBytes && !Text::hasWhiteSpace(core)) {
        const icu::UnicodeString core16 = Text::u16(core);
        if (core.size() <= kMaxEmailBytes && email().found(core16)) return Kind::Email{std::string(core)};
        if (auto l = link(core, core16)) return Kind::Url{*l};
        if (core.size() <= kMaxHexBytes && hex().found(core16)) return Kind::Color{colour(core)};
    }
    if (!skipped("phone"))
        if (auto p = Everyday::phone(trimmed)) return Kind::Phone{*p};
    if (!skipped("file") && Everyday::path(trimmed)) return Kind::Path{std::string(trimmed)};
    if (!skipped("json") && Everyday::isJSON(trimmed)) return Kind::Json{};
    if (auto s = readDuration(core)) return Kind::Duration{*s};
    if (within(trimmed, 40)) {
        const auto t = findTime(trimmed);
        if (t && t->zone && !dateWords().found(trimmed)) return Kind::Time{*t};
    }
    if (within(trimmed, 60))
        // A time the date reader took counts too: "noon" is no clock time of its own.
        if (auto d = findDateAndTime(trimmed, now))
            return Kind::Date{d->first, d->second || findTime(trimmed).has_value()};
    if (within(trimmed, 32)) {
        if (auto m = readMoney(trimmed)) return *m;
        if (auto u = readUnit(trimmed)) return Kind::Unit{*u};
    }
    if (auto v = maths(core)) return Kind::Math{*v};
    if (!skipped("error") && ErrorTrace::matches(trimmed)) return Kind::Error{};
    if (!skipped("address"))
        if (auto a = address(trimmed)) return Kind::Address{*a};

    const auto words = static_cast<int64_t>(Text::wordCount(trimmed));
    if (words == 1) {
        if (skipped("word")) return Kind::Text{};
        return Everyday::isWord(core) ? Kind(Kind::Word{std::string(core)}) : Kind(Kind::Text{});
    }
    if (words < longWords || skipped("long text")) return Kind::Text{};
    return Kind::Long{words};
}

} // namespace

Kind detect(std::string_view text, Instant now, const std::set<std::string>& off) {
    // Trimming looks only at the ends, and gives what trimming the valid text would: an
    // ill-formed sequence is no white space. So does cutting off the core.
    const std::string_view trimmed = Text::trimmedView(text);
    Kind kind = Kind::Text{};
    if (trimmed.size() > kWholeBytes) {
        std::string_view core = coreOf(trimmed);
        std::string validCore;
        if (core.size() <= kWholeBytes) core = validCore = Text::sanitize(core);
        kind = classify(trimmed, core, now, off);
    } else if (Text::isValidUtf8(trimmed)) {
        kind = classify(trimmed, coreOf(trimmed), now, off);
    } else {
        const std::string clean = Text::sanitize(trimmed);
        kind = classify(clean, coreOf(clean), now, off);
    }
    if (off.count(std::string(kind.name()))) return Kind::Text{};
    return kind;
}

} // namespace Detector
