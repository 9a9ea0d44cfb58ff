/*
 * Answers every expression with no value, without reading the text.
 */
#include "Calc.h"

namespace Calc {

std::optional<double> evaluate(std::string_view) {
    return std::nullopt;
}

} // namespace Calc
