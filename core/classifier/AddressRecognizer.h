#pragma once
// Finds the first postal address in a text: a street line with a house number and a street
// word ("221B Baker Street", "Hauptstraße 5", "10 rue de Rivoli"), optionally followed by a
// unit, a city, a US state and ZIP code, a UK or common European postcode and a country;
// or a US "City, ST 12345" line on its own.

#include <optional>
#include <string_view>

#include <unicode/unistr.h>

#include "text/Text.h"

namespace AddressRecognizer {

// The range of the first address, in UTF-16 code units.
std::optional<Text::Range16> first(const icu::UnicodeString& text);
std::optional<Text::Range16> first(std::string_view text);
inline std::optional<Text::Range16> first(const char* text) {
    return first(std::string_view(text));
}

} // namespace AddressRecognizer
