// The UTF-8 helpers keep text valid: valid text in gives valid text out, the replacing
// helpers give valid text for anything, and valid text passes through the conversions
// unchanged. The helpers that read bytes in blocks answer what decoding one code point at a
// time answers.

#include <algorithm>
#include <string>

#include "FuzzSupport.h"
#include "tests/core/Decoded.h"
#include "text/Text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view in = Fuzz::text(data, size);
    const std::string clean = Text::sanitize(in);
    FUZZ_CHECK(clean == decodedSanitize(in));
    FUZZ_CHECK(Text::isValidUtf8(in) == (clean == in));
    FUZZ_CHECK(Text::wordCount(in) == Text::words(in).size());
    const std::u32string points = Text::codePoints(in);
    FUZZ_CHECK(Text::hasWhiteSpace(in) ==
               std::any_of(points.begin(), points.end(), Text::isWhiteSpaceOrNewline));
    FUZZ_CHECK(Text::trimmedView(in) == Text::trimmed(in));
    FUZZ_CHECK(Text::isValidUtf8(clean));
    if (Text::isValidUtf8(in)) FUZZ_CHECK(clean == in);
    FUZZ_CHECK(Text::sanitize(clean) == clean);

    const icu::UnicodeString u16 = Text::u16(in);
    FUZZ_CHECK(Text::isValidUtf8(Text::u8(u16)));
    FUZZ_CHECK(Text::u8(Text::u16(clean)) == clean);
    FUZZ_CHECK(Text::utf16Length(clean) == Text::u16(clean).length());

    for (const std::string& piece : {Text::trimmed(clean), Text::trimmedSpaces(clean), Text::lowercased(in),
                                     Text::uppercased(in), Text::prefix(in, size / 2)})
        FUZZ_CHECK(Text::isValidUtf8(piece));
    // Trimming looks only at the ends of raw bytes, so ill-formed bytes may stay; replacing
    // them afterwards must give what trimming the replaced text gives.
    FUZZ_CHECK(Text::sanitize(Text::trimmed(in)) == Text::trimmed(clean));
    FUZZ_CHECK(Text::sanitize(Text::trimmedSpaces(in)) == Text::trimmedSpaces(clean));
    FUZZ_CHECK(Text::trimmed(Text::trimmed(clean)) == Text::trimmed(clean));

    std::string joined;
    for (const std::string& c : Text::characters(clean)) {
        FUZZ_CHECK(!c.empty() && Text::isValidUtf8(c));
        joined += c;
    }
    FUZZ_CHECK(joined == clean);
    FUZZ_CHECK(Text::characters(clean).size() == Text::length(clean));
    FUZZ_CHECK(Text::prefix(clean, Text::length(clean)) == clean);
    for (const std::string& w : Text::words(in))
        FUZZ_CHECK(!w.empty() && Text::isValidUtf8(w));
    FUZZ_CHECK(Text::fromCodePoints(Text::codePoints(clean)) == clean);
    return 0;
}
