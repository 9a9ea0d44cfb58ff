#pragma once
// Keeps secrets, card numbers and (when asked) e-mail addresses and phone numbers out of
// the text sent to Claude, and puts them back into the answer.

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "text/Rx.h"

namespace Redact {

// Placeholder ("[SECRET-1]", "[CARD-2]", ...) to the text it hides.
using Map = std::map<std::string, std::string>;

struct Redacted {
    std::string text;
    Map map; // empty when nothing was replaced
    bool operator==(const Redacted&) const = default;
};

// Secrets and valid card numbers always; e-mail addresses and phone numbers with `personal`.
// Numbering starts at 1 for each label in every call. None when a pattern gave up before
// the end of the text (its match time limit): such a text must not be sent at all.
std::optional<Redacted> apply(std::string_view text, bool personal, int32_t timeLimit = Rx::kTimeLimit);

// Every placeholder of the map, wherever it stands, replaced by the text it hides.
std::string restore(std::string_view text, const Map& map);

// The Luhn check of a run of 13 to 19 decimal digits.
bool luhn(std::string_view digits);

} // namespace Redact
