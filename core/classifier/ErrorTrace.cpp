/*
 * Decides whether text holds an error message or stack trace by searching it for a fixed list of
 * telltale patterns. The length gate runs first, then the first hit settles the answer, so the
 * order of the patterns does not affect the result.
 */
#include "classifier/ErrorTrace.h"

#include <array>

#include "text/Rx.h"
#include "text/Text.h"

namespace ErrorTrace {

namespace {

// Case-sensitive: "TypeError" is a trace, "typeerror" in running text is not.
const std::array<Rx, 13>& strong() {
    static const std::array<Rx, 13> patterns = {
        Rx::plain(R"(Traceback \(most recent call last\))"),
        Rx::plain(R"((?m)^\s*panic: )"),
        Rx::plain(R"((?i)fatal error: )"),
        Rx::plain(R"(Uncaught \w*)"),
        Rx::plain(R"(npm ERR!)"),
        Rx::plain(R"(error\[E\d+\])"),
        Rx::plain(R"(error TS\d+:)"),
        Rx::plain(R"(:\d+:\d+: error:)"),
        Rx::plain(R"(Exception in thread ")"),
        Rx::plain(R"((?m)^\s*(\w+\.)*[A-Z]\w*(Error|Exception): )"),
        Rx::plain(R"(Segmentation fault)"),
        Rx::plain(R"((?m)^\s*at \S+ \(.+:\d+:\d+\))"),
        Rx::plain(R"((?m)^\s*File ".+", line \d+)"),
    };
    return patterns;
}

} // namespace

bool matches(std::string_view text) {
    if (!Text::gate(text, 12, 20000)) return false;
    // Converted once here, so that the patterns share one UTF-16 copy.
    const icu::UnicodeString u = Text::u16(text);
    for (const Rx& rx : strong())
        if (rx.found(u)) return true;
    return false;
}

} // namespace ErrorTrace
