#pragma once
// Finds the first date or date with a time in a text: ISO and numeric dates ("2026-03-05",
// "3/5/2026", "5.3.2026"), written dates ("5 March 2026", "Mar 5th, 2026", "Fri Mar 5"),
// weekdays ("Friday", "next Friday"), "today", "tomorrow", "tonight" and clock times, each
// with an optional time before or after it ("March 5th at 3pm", "3pm tomorrow").
// Relative words are resolved against the `now` passed in and the ICU default time zone.

#include <optional>
#include <string_view>

#include <unicode/unistr.h>

#include "text/Instant.h"
#include "text/Text.h"

namespace DateRecognizer {

struct Match {
    Text::Range16 range; // UTF-16 code units of the text that was read
    Instant instant;     // noon of the day when no time was given
    bool hasTime = false;
    bool operator==(const Match&) const = default;
};

std::optional<Match> first(const icu::UnicodeString& text, Instant now);
std::optional<Match> first(std::string_view text, Instant now);
inline std::optional<Match> first(const char* text, Instant now) {
    return first(std::string_view(text), now);
}

} // namespace DateRecognizer
