#pragma once
// UTF-8 / UTF-16 / grapheme helpers shared by the whole library. Text in the core is
// UTF-8 std::string; "characters" are extended grapheme clusters; ranges that come from
// regular-expression matches are in UTF-16 code units.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <unicode/unistr.h>

namespace Text {

// A half-open range of UTF-16 code units.
struct Range16 {
    int32_t start = 0;
    int32_t length = 0;
    int32_t end() const { return start + length; }
    bool operator==(const Range16&) const = default;
};

// The text with every ill-formed UTF-8 sequence replaced by U+FFFD.
std::string sanitize(std::string_view utf8);
bool isValidUtf8(std::string_view utf8);

icu::UnicodeString u16(std::string_view utf8);
std::string u8(const icu::UnicodeString& text);
std::string u8(const icu::UnicodeString& text, Range16 range);
int32_t utf16Length(std::string_view utf8);

// Number of user-perceived characters; CR LF counts as one.
size_t length(std::string_view utf8);
size_t length(const icu::UnicodeString& text);
// Whether the text has from `least` to `most` characters, reading only as far as it must:
// gating a selection of many megabytes costs little.
bool lengthWithin(std::string_view utf8, size_t least, size_t most);
// The same question answered from one pass over the bytes, without segmenting: `unknown`
// when only counting characters can tell.
enum class Fit { inside, outside, unknown };
Fit lengthFit(std::string_view utf8, size_t least, size_t most);
// The length gate of a costly step: `lengthWithin`, and at most `gateBytes(most)` bytes, so
// that one huge cluster (a base with a million marks, a ZWJ chain) that counts as a single
// character cannot bring megabytes to the step behind the gate.
bool gate(std::string_view utf8, size_t least, size_t most);
// Eight bytes per character (more than a long emoji sequence averages) and 4 KB for a few
// heavier clusters.
constexpr size_t gateBytes(size_t most) {
    return most * 8 + 4096;
}
// The first `count` characters (all of the text when it is shorter).
std::string prefix(std::string_view utf8, size_t count);
// The characters of the text, each as its own UTF-8 string.
std::vector<std::string> characters(std::string_view utf8);

// White space and line breaks: the Unicode White_Space property (which includes
// U+000A-U+000D, U+0085, U+2028 and U+2029).
bool isWhiteSpaceOrNewline(char32_t c);
bool isNewline(char32_t c);
// White space that is not a line break.
bool isWhiteSpace(char32_t c);

// The text without white space and line breaks at both ends; the view looks only at the
// ends and copies nothing.
std::string trimmed(std::string_view utf8);
std::string_view trimmedView(std::string_view utf8);
// The text without white space (line breaks kept) at both ends.
std::string trimmedSpaces(std::string_view utf8);
// Pieces between runs of white space and line breaks; empty pieces dropped.
std::vector<std::string> words(std::string_view utf8);
// The number of `words` and whether there is any white space or line break, read from the
// bytes (an ill-formed sequence is no white space), so megabytes cost milliseconds.
size_t wordCount(std::string_view utf8);
bool hasWhiteSpace(std::string_view utf8);

// Locale-independent case mapping (the root locale's full mappings).
std::string lowercased(std::string_view utf8);
std::string uppercased(std::string_view utf8);

// Code points of a UTF-8 text, for the few tests that look at single characters.
std::u32string codePoints(std::string_view utf8);
std::string fromCodePoints(std::u32string_view text);

} // namespace Text
