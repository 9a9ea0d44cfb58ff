#pragma once
// One-event iCalendar files for the calendar action, and the title picked from a selection.

#include <optional>
#include <string>
#include <string_view>

#include "text/Instant.h"

namespace ICS {

// The whole file, CRLF line ends. Timed events last one hour; all-day events cover the
// local day of `start` (DTEND is the next day, exclusive).
std::string event(std::string_view title, Instant start, bool allDay, Instant now, std::string_view uid);

// One VTODO component (CRLF line ends, no calendar around it) for a task list: a due date
// (a local day without a time) and, with a time, a display alarm at it. The summary is
// escaped as the event's is.
std::string todo(std::string_view title, std::optional<Instant> due, bool hasTime, Instant now,
                 std::string_view uid);

// The first non-empty line, trimmed, at most 80 characters; "New event" when there is none.
std::string title(std::string_view text);

} // namespace ICS
