#pragma once
// Clock times with zones, the zone table and the date reader the classifier uses.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "classifier/Kind.h"
#include "text/Instant.h"
#include "text/Rx.h"

namespace Detector {

// Zone abbreviation to hours ahead of UTC; fixed offsets, no daylight-saving rules.
const std::vector<std::pair<std::string, double>>& offsets();
std::optional<double> offset(std::string_view zone);

// The clock-time pattern: groups 1 hour, 2 minutes, 3 the letter of am/pm, 4 the zone.
const Rx& time();
// Words that look like dates: day and month abbreviations, today/tomorrow/tonight, "3/5".
const Rx& dateWords();

// The first valid clock time in the text.
std::optional<ZonedTime> findTime(std::string_view text);
// A date that covers at least half of the text, relative words resolved against `now`.
std::optional<Instant> findDate(std::string_view text, Instant now);
// The same date, and whether the date reader took a time with it ("Friday at noon").
std::optional<std::pair<Instant, bool>> findDateAndTime(std::string_view text, Instant now);

} // namespace Detector
