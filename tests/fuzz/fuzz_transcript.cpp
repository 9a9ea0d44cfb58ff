// The transcript tail and the permission rule of a tool call, from any input: the summary
// lines are valid UTF-8, and a rule is the tool's name or
// a form with parentheses.

#include <string>

#include <nlohmann/json.hpp>

#include "FuzzSupport.h"
#include "ai/Transcript.h"
#include "text/Text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view in = Fuzz::text(data, size);

    const TurnSummary summary = TurnSummary::from(in);
    for (const std::string& f : summary.files)
        FUZZ_CHECK(Text::isValidUtf8(f));
    FUZZ_CHECK(summary.commands >= 0);
    FUZZ_CHECK(Text::isValidUtf8(summary.line()) && Text::isValidUtf8(summary.message()));

    // The first line is the tool name, the rest its input.
    const size_t newline = in.find('\n');
    const std::string_view tool = in.substr(0, newline);
    const std::string_view rest =
        newline == std::string_view::npos ? std::string_view() : in.substr(newline + 1);
    const auto input = nlohmann::json::parse(rest, nullptr, false);
    if (!input.is_discarded() && Text::isValidUtf8(tool)) {
        const std::string rule = PermissionRule::rule(tool, input);
        FUZZ_CHECK(rule == tool || (rule.find('(') != std::string::npos && rule.back() == ')'));
        FUZZ_CHECK(Text::isValidUtf8(rule));
    }
    return 0;
}
