#pragma once
// Evaluates the small arithmetic expressions people select: + - * / and parentheses, × and ÷,
// white space and thousands separators ignored.

#include <optional>
#include <string_view>

namespace Calc {

// Parentheses and unary minus nest at most this deep; deeper texts give no value.
inline constexpr int kMaxDepth = 256;

// None on any error, on tokens left over and on a result that is not finite.
std::optional<double> evaluate(std::string_view text);

} // namespace Calc
