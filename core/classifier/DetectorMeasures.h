#pragma once
// The classifier's readers of colours, durations, money and unit quantities, and the
// patterns and tables behind them.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "classifier/Kind.h"
#include "text/Rx.h"

namespace Detector {

// A text the hex-colour pattern accepted ("#" and 3 or 6 hex digits).
ColorFormats colour(std::string_view hex);

// The patterns, case-insensitive, compiled on first use.
const Rx& duration(); // count (1 to 3 digits) and a time unit, the whole text
const Rx& money();    // a currency sign or code before or after an amount, anywhere
const Rx& unit();     // a number and a unit word, anywhere

// Currency sign to code: "$" USD, "€" EUR, "£" GBP, "₹" INR, "¥" JPY.
const std::map<std::string, std::string, std::less<>>& signs();

struct UnitRow {
    Rx word;            // the whole unit word
    std::string target; // symbol of the unit converted to
    double (*convert)(double);
};
// Tried in order; the first row whose pattern matches the unit word converts.
const std::array<UnitRow, 12>& units();

// The classifier's steps, each none when it declines.
// Seconds of a duration such as "5 min" (the core of the selection); only positive counts.
std::optional<int64_t> readDuration(std::string_view core);
// The first amount with a currency in the (short, trimmed) text; "USD" when only "$".
std::optional<Kind::Money> readMoney(std::string_view text);
// The first quantity with a known unit in the text, converted to its counterpart unit.
std::optional<UnitResult> readUnit(std::string_view text);

} // namespace Detector
