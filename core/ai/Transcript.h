#pragma once
// What a Claude Code session did in its last turn, and the permission rule of a tool call.

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

struct TurnSummary {
    std::vector<std::string> files; // last path components, each once, oldest edit first
    int commands = 0;               // shell commands run
    std::string lastText;           // Claude's newest non-empty text

    // The tail of a JSON Lines transcript; it may begin in the middle of a line.
    static TurnSummary from(std::string_view jsonl);

    // "Changed a, b, c +2 more · 2 commands"; empty when nothing was changed or run.
    std::string line() const;
    // The line and the newest text (cut to 180 characters), one per line.
    std::string message() const;

    bool operator==(const TurnSummary&) const = default;
};

namespace PermissionRule {

// The allow-list entry of a tool call: "Bash(cmd)", "Edit(//abs/path)", "WebFetch(domain:host)"
// or the tool name alone.
std::string rule(std::string_view tool, const nlohmann::json& input);

} // namespace PermissionRule
