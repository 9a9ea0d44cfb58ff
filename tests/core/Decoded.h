#pragma once
// The reference the byte-level UTF-8 helpers are checked against: decoding one code point at
// a time with ICU, each ill-formed sequence becoming one U+FFFD.

#include <string>
#include <string_view>

#include <unicode/utf8.h>

inline std::string decodedSanitize(std::string_view s) {
    std::string out;
    const auto n = static_cast<int32_t>(s.size());
    for (int32_t i = 0; i < n;) {
        const int32_t start = i;
        UChar32 c;
        U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), i, n, c);
        if (c < 0)
            out += "\xEF\xBF\xBD";
        else
            out.append(s.substr(static_cast<size_t>(start), static_cast<size_t>(i - start)));
    }
    return out;
}
