/*
 * Reports for every text that it is no error trace.
 */
#include "ErrorTrace.h"

namespace ErrorTrace {

bool matches(std::string_view) {
    return false;
}

} // namespace ErrorTrace
