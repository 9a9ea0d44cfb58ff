#pragma once
// The short line beside the kind label that says what the selection was understood as.

#include <cstdint>
#include <optional>
#include <string>

#include <unicode/timezone.h>

#include "classifier/Kind.h"
#include "text/Instant.h"

namespace Detector {

// None for kinds that show no line (file, word, error, json, text), a link without a host
// and a time whose zone is not in the table. Dates and clocks are written for en_US.
std::optional<std::string> preview(const Kind& kind, Instant now, const icu::TimeZone& zone);

// "1 h 30 min", "1 min 30 s", "45 s"; empty for zero or less.
std::string durationText(int64_t seconds);
// "Wed 3:30 PM GMT+1": weekday, clock and the zone's short name.
std::string clock(Instant instant, const icu::TimeZone& zone);
// "under 1 min read" up to 230 words, else "N min read" at 230 words a minute.
std::string readingTime(int64_t words);

} // namespace Detector
