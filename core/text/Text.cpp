#include "text/Text.h"

#include <algorithm>
#include <array>
#include <bit>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cstring>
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

namespace {

// Bytes of the longest run of ASCII from `i` on, eight at a time: most selections are ASCII,
// and a byte below 0x80 never belongs to an ill-formed sequence.
int32_t asciiRun(const uint8_t* bytes, int32_t i, int32_t n) {
    const int32_t start = i;
    for (uint64_t block; i + 8 <= n; i += 8) {
        std::memcpy(&block, bytes + i, 8);
        if (block & 0x8080808080808080ull) break;
    }
    while (i < n && bytes[i] < 0x80)
        ++i;
    return i - start;
}

bool trail(uint8_t b) {
    return (b & 0xC0) == 0x80;
}

// The end of the valid UTF-8 from `i` on: the start of the first ill-formed sequence, or `n`.
// Checks the well-formed byte ranges directly (no overlong forms, surrogates or code points
// past U+10FFFF), which is what decoding each character would tell, at a fraction of the cost.
int32_t validUpTo(const uint8_t* p, int32_t i, int32_t n) {
    while (i < n) {
        const uint8_t b = p[i];
        if (b < 0x80) {
            i += asciiRun(p, i, n);
            continue;
        }
        const int32_t left = n - i;
        if (b >= 0xC2 && b <= 0xDF) {
            if (left < 2 || !trail(p[i + 1])) return i;
            i += 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            const uint8_t low = b == 0xE0 ? 0xA0 : 0x80, high = b == 0xED ? 0x9F : 0xBF;
            if (left < 3 || p[i + 1] < low || p[i + 1] > high || !trail(p[i + 2])) return i;
            i += 3;
        } else if (b >= 0xF0 && b <= 0xF4) {
            const uint8_t low = b == 0xF0 ? 0x90 : 0x80, high = b == 0xF4 ? 0x8F : 0xBF;
            if (left < 4 || p[i + 1] < low || p[i + 1] > high || !trail(p[i + 2]) || !trail(p[i + 3]))
                return i;
            i += 4;
        } else {
            return i;
        }
    }
    return n;
}

const uint8_t* bytesOf(std::string_view s) {
    return reinterpret_cast<const uint8_t*>(s.data());
}

} // namespace

bool isValidUtf8(std::string_view s) {
    const auto n = static_cast<int32_t>(s.size());
    return validUpTo(bytesOf(s), 0, n) == n;
}

std::string sanitize(std::string_view s) {
    const auto* bytes = bytesOf(s);
    const auto n = static_cast<int32_t>(s.size());
    int32_t valid = validUpTo(bytes, 0, n);
    if (valid == n) return std::string(s);
    std::string out;
    out.reserve(s.size() + s.size() / 2);
    // Valid runs go over whole; past an ill-formed sequence the bytes are decoded one at a
    // time up to the next ASCII, each ill-formed sequence becoming one U+FFFD, written byte
    // by byte (a call per replacement would cost more than the rest for a text of junk).
    for (int32_t i = 0;;) {
        out.append(s.data() + i, static_cast<size_t>(valid - i));
        if (valid == n) break;
        for (i = valid; i < n && bytes[i] >= 0x80;) {
            const int32_t start = i;
            UChar32 c;
            U8_NEXT(bytes, i, n, c);
            if (c >= 0) {
                out.append(s.data() + start, static_cast<size_t>(i - start));
                continue;
            }
            out.push_back('\xEF');
            out.push_back('\xBF');
            out.push_back('\xBD');
        }
        valid = validUpTo(bytes, i, n);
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

// Looks only at the two ends, so trimming a long selection costs nothing.
template <class Pred> std::string_view trimBy(std::string_view s, Pred drop) {
    const auto* bytes = bytesOf(s);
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
    return s.substr(static_cast<size_t>(b), static_cast<size_t>(e - b));
}

// What each byte can start: 0 never white space (other ASCII, a trailing byte, or a leading
// byte no white-space character has), 1 white space (tab to carriage return, the space),
// 2 the leading byte of a longer white-space character.
constexpr std::array<uint8_t, 256> kSpaceStart = [] {
    std::array<uint8_t, 256> t{};
    for (int b = '\t'; b <= '\r'; ++b)
        t[b] = 1;
    t[' '] = 1;
    for (int b : {0xC2, 0xE1, 0xE2, 0xE3})
        t[b] = 2;
    return t;
}();

// Bytes of the white-space character at `i`, 0 when none starts there. A leading byte always
// starts a sequence, so matching the few encodings of White_Space past U+007F byte by byte
// answers what decoding would: U+0085, U+00A0, U+1680, U+2000-U+200A, U+2028, U+2029,
// U+202F, U+205F and U+3000.
int32_t spaceAt(const uint8_t* p, int32_t i, int32_t n) {
    switch (kSpaceStart[p[i]]) {
    case 0:
        return 0;
    case 1:
        return 1;
    }
    const int32_t left = n - i;
    if (p[i] == 0xC2) return left >= 2 && (p[i + 1] == 0x85 || p[i + 1] == 0xA0) ? 2 : 0;
    if (left < 3) return 0;
    const uint8_t b1 = p[i + 1], b2 = p[i + 2];
    switch (p[i]) {
    case 0xE1:
        return b1 == 0x9A && b2 == 0x80 ? 3 : 0;
    case 0xE2:
        if (b1 == 0x80) return (b2 >= 0x80 && b2 <= 0x8A) || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF ? 3 : 0;
        return b1 == 0x81 && b2 == 0x9F ? 3 : 0;
    default: // 0xE3
        return b1 == 0x80 && b2 == 0x80 ? 3 : 0;
    }
}

#if defined(__SSE2__)
// The bytes of p[0..15] that may start white space, one bit each (p must have eighteen):
// `ascii` holds the ASCII white space, `any` that and the bytes that may start a longer
// white-space character: every one that does and a few that do not (`spaceAt` tells).
struct Starts {
    uint32_t ascii = 0, any = 0;
};
Starts spaceStarts(const uint8_t* p) {
    const auto load = [](const uint8_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); };
    const auto is = [](__m128i v, int b) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(b))); };
    // v <= top, unsigned
    const auto upTo = [](__m128i v, int top) {
        return _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(static_cast<char>(top))), v);
    };
    const __m128i x = load(p);
    __m128i found = _mm_or_si128(is(x, ' '), upTo(_mm_sub_epi8(x, _mm_set1_epi8('\t')), '\r' - '\t'));
    const auto ascii = static_cast<uint32_t>(_mm_movemask_epi8(found));
    const __m128i lead =
        _mm_or_si128(is(x, 0xC2), is(_mm_and_si128(x, _mm_set1_epi8(static_cast<char>(0xFC))), 0xE0));
    if (!_mm_movemask_epi8(lead)) return {ascii, ascii};
    const __m128i y = load(p + 1), z = load(p + 2);
    const __m128i y80 = is(y, 0x80), e2 = is(x, 0xE2);
    const __m128i afterE280 =
        _mm_or_si128(upTo(z, 0x8A), _mm_or_si128(is(z, 0xA8), _mm_or_si128(is(z, 0xA9), is(z, 0xAF))));
    found = _mm_or_si128(found, _mm_and_si128(is(x, 0xC2), _mm_or_si128(is(y, 0x85), is(y, 0xA0))));
    found = _mm_or_si128(found, _mm_and_si128(is(x, 0xE1), _mm_and_si128(is(y, 0x9A), is(z, 0x80))));
    found = _mm_or_si128(found, _mm_and_si128(e2, _mm_and_si128(y80, afterE280)));
    found = _mm_or_si128(found, _mm_and_si128(e2, _mm_and_si128(is(y, 0x81), is(z, 0x9F))));
    found = _mm_or_si128(found, _mm_and_si128(is(x, 0xE3), _mm_and_si128(y80, is(z, 0x80))));
    return {ascii, static_cast<uint32_t>(_mm_movemask_epi8(found))};
}
#endif

// The first white-space character at or after `i`, `n` when there is none.
int32_t nextSpace(const uint8_t* p, int32_t i, int32_t n) {
#if defined(__SSE2__)
    for (; i + 18 <= n; i += 16)
        for (uint32_t starts = spaceStarts(p + i).any; starts; starts &= starts - 1)
            if (const int32_t at = i + std::countr_zero(starts); spaceAt(p, at, n)) return at;
#endif
    for (; i < n; ++i)
        if (spaceAt(p, i, n)) return i;
    return n;
}

} // namespace

std::string_view trimmedView(std::string_view s) {
    return trimBy(s, isWhiteSpaceOrNewline);
}

std::string trimmed(std::string_view s) {
    return std::string(trimmedView(s));
}

std::string trimmedSpaces(std::string_view s) {
    return std::string(trimBy(s, isWhiteSpace));
}

bool hasWhiteSpace(std::string_view s) {
    const auto n = static_cast<int32_t>(s.size());
    return nextSpace(bytesOf(s), 0, n) < n;
}

size_t wordCount(std::string_view s) {
    const auto* bytes = bytesOf(s);
    const auto n = static_cast<int32_t>(s.size());
    size_t count = 0;
    bool inWord = false;
    // Every byte that starts no white space belongs to a word (a longer character's trailing
    // bytes with its first), so only the bytes that may start white space need a closer look.
    for (int32_t i = 0; i < n;) {
#if defined(__SSE2__)
        // Sixteen bytes whose only white space is ASCII: a word starts at each other byte
        // after white space, counted from the bits.
        if (i + 18 <= n) {
            const Starts starts = spaceStarts(bytes + i);
            if (!starts.any && inWord) { // a long word: on to its end in one go
                i = nextSpace(bytes, i + 16, n);
                continue;
            }
            if (starts.any == starts.ascii) {
                const uint32_t space = starts.ascii;
                count += static_cast<size_t>(std::popcount(~space & ((space << 1) | !inWord) & 0xFFFF));
                inWord = !(space & 0x8000);
                i += 16;
                continue;
            }
        }
#endif
        if (const int32_t space = spaceAt(bytes, i, n)) {
            inWord = false;
            i += space;
            continue;
        }
        count += !inWord;
        inWord = true;
        ++i;
    }
    return count;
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
