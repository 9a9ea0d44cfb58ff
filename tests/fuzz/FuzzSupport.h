#pragma once
// What the fuzz targets share: a pinned locale, zone and clock, so that a saved input
// reproduces, and a check that stops the run with a line libFuzzer keeps with the input.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>

#include <unicode/locid.h>
#include <unicode/timezone.h>

#include "text/Instant.h"

namespace Fuzz {

// Wednesday 4 March 2026, 10:00 UTC.
inline const Instant kNow = Instants::fromUnixSeconds(1772618400);

inline void pinEnvironment() {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("en_US"), status);
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("Europe/Berlin"));
}

[[noreturn]] inline void fail(const char* what, const char* file, int line) {
    std::fprintf(stderr, "fuzz check failed at %s:%d: %s\n", file, line, what);
    std::abort();
}

inline std::string_view text(const uint8_t* data, size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// The first byte as switches for the target; the rest is the text.
inline uint8_t takeByte(std::string_view& s) {
    if (s.empty()) return 0;
    const auto b = static_cast<uint8_t>(s.front());
    s.remove_prefix(1);
    return b;
}

// Two texts from one input, split at the first NUL (the second is empty without one).
inline std::pair<std::string_view, std::string_view> split(std::string_view s) {
    const size_t at = s.find('\0');
    if (at == std::string_view::npos) return {s, {}};
    return {s.substr(0, at), s.substr(at + 1)};
}

} // namespace Fuzz

#define FUZZ_CHECK(cond) ((cond) ? (void)0 : Fuzz::fail(#cond, __FILE__, __LINE__))
