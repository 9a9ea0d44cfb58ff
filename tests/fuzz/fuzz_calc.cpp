// The calculator on any expression: a finite value or none, and white space around the
// expression changes nothing.

#include <cmath>
#include <string>

#include "Calc.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view in = Fuzz::text(data, size);
    const auto value = Calc::evaluate(in);
    if (value) FUZZ_CHECK(std::isfinite(*value));
    const auto padded = Calc::evaluate(" " + std::string(in) + " ");
    FUZZ_CHECK(value.has_value() == padded.has_value());
    if (value) FUZZ_CHECK(*value == *padded);
    return 0;
}
