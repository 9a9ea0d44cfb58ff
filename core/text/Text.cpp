#include "text/Text.h"

#include <algorithm>
#include <memory>

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

namespace Text {

namespace {

// One character break iterator per thread: creating one costs far more than using it.
icu::BreakIterator* characterBreaks() {
    thread_local std::unique_ptr<icu::BreakIterator> it = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        return U_SUCCESS(status) ? std::move(made) : nullptr;
    }();
    return it.get();
}

template <class Visit> void forEachBreak(const icu::UnicodeString& text, Visit visit) {
    icu::BreakIterator* it = characterBreaks();
    if (!it) {
        for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1))
            visit(i, text.moveIndex32(i, 1));
        return;
    }
    it->setText(text);
    int32_t start = it->first();
    for (int32_t end = it->next(); end != icu::BreakIterator::DONE; start = end, end = it->next())
        visit(start, end);
}

} // namespace

bool isValidUtf8(std::string_view s) {
    int32_t i = 0;
    const auto n = static_cast<int32_t>(s.size());
    while (i < n) {
        UChar32 c;
        U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), i, n, c);
        if (c < 0) return false;
    }
    return true;
}

std::string sanitize(std::string_view s) {
    if (isValidUtf8(s)) return std::string(s);
    std::string out;
    out.reserve(s.size());
    int32_t i = 0;
    const auto n = static_cast<int32_t>(s.size());
    while (i < n) {
        int32_t start = i;
        UChar32 c;
        U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), i, n, c);
        if (c < 0)
            out += "\xEF\xBF\xBD";
        else
            out.append(s.substr(static_cast<size_t>(start), static_cast<size_t>(i - start)));
    }
    return out;
}

icu::UnicodeString u16(std::string_view s) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
}

std::string u8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

std::string u8(const icu::UnicodeString& text, Range16 range) {
    std::string out;
    text.tempSubString(range.start, range.length).toUTF8String(out);
    return out;
}

int32_t utf16Length(std::string_view s) {
    return u16(s).length();
}

size_t length(const icu::UnicodeString& text) {
    size_t count = 0;
    forEachBreak(text, [&](int32_t, int32_t) { ++count; });
    return count;
}

size_t length(std::string_view s) {
    // Plain ASCII without CR has one character per byte.
    bool simple = true;
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80 || c == '\r') {
            simple = false;
            break;
        }
    return simple ? s.size() : length(u16(s));
}

std::string prefix(std::string_view s, size_t count) {
    const icu::UnicodeString text = u16(s);
    size_t seen = 0;
    int32_t cut = text.length();
    bool stop = false;
    forEachBreak(text, [&](int32_t start, int32_t) {
        if (stop) return;
        if (seen == count) {
            cut = start;
            stop = true;
            return;
        }
        ++seen;
    });
    return u8(text, {0, cut});
}

std::vector<std::string> characters(std::string_view s) {
    const icu::UnicodeString text = u16(s);
    std::vector<std::string> out;
    forEachBreak(text, [&](int32_t start, int32_t end) { out.push_back(u8(text, {start, end - start})); });
    return out;
}

namespace {

// Counts characters up to `limit` (and stops there), straight over the UTF-8 bytes.
size_t countCharacters(std::string_view s, size_t limit) {
    UErrorCode status = U_ZERO_ERROR;
    UText* ut = utext_openUTF8(nullptr, s.data(), static_cast<int64_t>(s.size()), &status);
    icu::BreakIterator* it = characterBreaks();
    size_t count = 0;
    if (U_SUCCESS(status) && it) {
        it->setText(ut, status);
        if (U_SUCCESS(status)) {
            it->first();
            while (count < limit && it->next() != icu::BreakIterator::DONE)
                ++count;
        }
    }
    utext_close(ut);
    if (U_FAILURE(status) || !it) return std::min(length(s), limit);
    return count;
}

// Bounds on the number of characters from one pass over the bytes: every character has at
// least one code point, and an ASCII character other than CR followed by another ASCII
// character (or the end) always ends a character.
} // namespace

Fit lengthFit(std::string_view s, size_t least, size_t most) {
    if (least > most || s.size() < least) return Fit::outside;
    // Past a short top in code points, walking most + 1 characters costs less than reading on.
    constexpr size_t kShortWalk = 65536;
    // Never more characters than bytes: a short text only needs its lower bound.
    const bool shortEnough = s.size() <= most;
    size_t codePoints = 0, sure = 0;
    const auto n = static_cast<int32_t>(s.size());
    const auto* bytes = reinterpret_cast<const uint8_t*>(s.data());
    for (int32_t i = 0; i < n;) {
        const uint8_t b = bytes[i];
        if (b < 0x80) {
            ++i;
        } else {
            UChar32 c;
            U8_NEXT(bytes, i, n, c);
        }
        ++codePoints;
        if (b < 0x80 && b != '\r' && (i == n || bytes[i] < 0x80)) ++sure;
        if (sure > most) return Fit::outside;
        if (shortEnough && sure >= least) return Fit::inside;
        if (codePoints > most && most < kShortWalk) return Fit::unknown;
    }
    if (codePoints < least) return Fit::outside;
    if (sure >= least && codePoints <= most) return Fit::inside;
    return Fit::unknown;
}

bool lengthWithin(std::string_view s, size_t least, size_t most) {
    switch (lengthFit(s, least, most)) {
    case Fit::inside:
        return true;
    case Fit::outside:
        return false;
    case Fit::unknown:
        break;
    }
    const size_t count = countCharacters(s, most + 1);
    return count >= least && count <= most;
}

bool gate(std::string_view s, size_t least, size_t most) {
    return s.size() <= gateBytes(most) && lengthWithin(s, least, most);
}

bool isNewline(char32_t c) {
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool isWhiteSpaceOrNewline(char32_t c) {
    return u_isUWhiteSpace(static_cast<UChar32>(c));
}

bool isWhiteSpace(char32_t c) {
    return isWhiteSpaceOrNewline(c) && !isNewline(c);
}

namespace {

// Looks only at the two ends, so trimming a long selection costs nothing but the copy.
template <class Pred> std::string trimBy(std::string_view s, Pred drop) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(s.data());
    const auto n = static_cast<int32_t>(s.size());
    int32_t b = 0;
    while (b < n) {
        int32_t next = b;
        UChar32 c;
        U8_NEXT(bytes, next, n, c);
        if (c < 0 || !drop(static_cast<char32_t>(c))) break;
        b = next;
    }
    int32_t e = n;
    while (e > b) {
        int32_t prev = e;
        UChar32 c;
        U8_PREV(bytes, b, prev, c);
        if (c < 0 || !drop(static_cast<char32_t>(c))) break;
        e = prev;
    }
    return std::string(s.substr(static_cast<size_t>(b), static_cast<size_t>(e - b)));
}

} // namespace

std::string trimmed(std::string_view s) {
    return trimBy(s, isWhiteSpaceOrNewline);
}

std::string trimmedSpaces(std::string_view s) {
    return trimBy(s, isWhiteSpace);
}

std::vector<std::string> words(std::string_view s) {
    std::vector<std::string> out;
    std::u32string current;
    for (char32_t c : codePoints(s)) {
        if (isWhiteSpaceOrNewline(c)) {
            if (!current.empty()) out.push_back(fromCodePoints(current));
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty()) out.push_back(fromCodePoints(current));
    return out;
}

std::string lowercased(std::string_view s) {
    icu::UnicodeString text = u16(s);
    text.toLower(icu::Locale::getRoot());
    return u8(text);
}

std::string uppercased(std::string_view s) {
    icu::UnicodeString text = u16(s);
    text.toUpper(icu::Locale::getRoot());
    return u8(text);
}

std::u32string codePoints(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    int32_t i = 0;
    const auto n = static_cast<int32_t>(s.size());
    while (i < n) {
        UChar32 c;
        U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), i, n, c);
        out += static_cast<char32_t>(c < 0 ? 0xFFFD : c);
    }
    return out;
}

std::string fromCodePoints(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t c : text) {
        uint8_t buf[4];
        int32_t len = 0;
        UBool error = false;
        U8_APPEND(buf, len, 4, static_cast<UChar32>(c), error);
        if (error) {
            out += "\xEF\xBF\xBD";
            continue;
        }
        out.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(len));
    }
    return out;
}

} // namespace Text
