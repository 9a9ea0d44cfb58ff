#pragma once
// The short number texts of previews and result rows, and the reader of typed numbers.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Num {

// POSIX locale, no grouping, 0 to 2 fraction digits, half-up ("3", "2.5", "3.14").
std::string format(double value);

// Drops every ",", then reads the rest whole as a C-locale strtod number. None when the
// text is empty, begins with white space, or has anything left unread.
std::optional<double> parse(std::string_view text);

// One to four ASCII digits as a whole number. Regular-expression \d also takes the digits
// of other scripts; these never read.
std::optional<int> digits(std::string_view text);

// A count in the locale's short compact notation ("980", "1.2K", "12K", "3.4M" in English),
// in ICU's default locale unless one is given (an ICU locale name).
std::string compact(int64_t value, std::optional<std::string_view> locale = std::nullopt);

} // namespace Num
