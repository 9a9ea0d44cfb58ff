#pragma once
// The classifier: what a selected text is, as a Kind with its payload.

#include <set>
#include <string>
#include <string_view>

#include "classifier/Kind.h"
#include "text/Instant.h"
#include "text/Rx.h"

namespace Detector {

// From this many words on, a text is long.
inline constexpr int64_t longWords = 60;

// The patterns of the first steps, case-insensitive, compiled on first use.
const Rx& email();
const Rx& url();
const Rx& hex();
const Rx& mathShape();
const Rx& slashedDate();

// The kind of the selection. `off` holds Kind names: "phone", "file", "json", "error" and
// "address" skip their test, and any kind named in it comes back as text. Relative dates
// are resolved against `now` in the ICU default time zone. Any input gives a kind; invalid
// UTF-8 is read with replacement characters.
Kind detect(std::string_view text, Instant now, const std::set<std::string>& off = {});

} // namespace Detector
