// The calculator on any expression: a finite value or none; white space, parentheses and
// a negation around a valid expression keep its value.

#include <cmath>
#include <string>

#include "FuzzSupport.h"
#include "classifier/Calc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view in = Fuzz::text(data, size);
    const auto value = Calc::evaluate(in);
    if (value) FUZZ_CHECK(std::isfinite(*value));
    const auto padded = Calc::evaluate(" " + std::string(in) + " ");
    FUZZ_CHECK(value.has_value() == padded.has_value());
    if (!value) return 0;
    FUZZ_CHECK(*value == *padded);
    // Parentheses and a negation around a valid expression mean what they say, unless the
    // extra level passes the depth limit.
    if (const auto grouped = Calc::evaluate("(" + std::string(in) + ")")) FUZZ_CHECK(*grouped == *value);
    if (const auto negated = Calc::evaluate("-(" + std::string(in) + ")")) FUZZ_CHECK(*negated == -*value);
    return 0;
}
