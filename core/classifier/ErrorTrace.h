#pragma once
// Recognises error messages and stack traces of the common languages and tools.

#include <string_view>

namespace ErrorTrace {

// False below 12 or above 20000 characters; otherwise true when one of the error-trace
// patterns is found anywhere in the text.
bool matches(std::string_view text);

} // namespace ErrorTrace
