#pragma once
// The `--hook` command mode: Claude Code runs the executable with --hook for every hook
// event; it reports the event to the running application and, for a permission request,
// waits for the user's answer and prints Claude Code's decision object.

#include <optional>
#include <string>
#include <sys/types.h>

#include <nlohmann/json.hpp>

namespace ClaudeHook {

inline constexpr const char* notification = "app.brisel.claude-hook";
inline constexpr const char* decision = "app.brisel.claude-decision";

// Reads one hook event from standard input, reports it and exits with status 0; never returns.
[[noreturn]] void runFromCommandLine();

// The message of a permission alert for one tool call (the tool name is not used).
std::string describe(const std::string& tool, const nlohmann::ordered_json& input);
// Appends `rule` to "permissions" → "allow" of <project>/.claude/settings.local.json.
void addAllowRule(const std::string& rule, const std::string& project);

// The user information of the hook notification for an event, up to (not including) the
// permission-request fields; `pid` is the host application when known.
nlohmann::json eventInfo(const nlohmann::ordered_json& input, std::optional<pid_t> pid);
// Claude Code's decision object for an answer, none for answers that leave it to Claude Code.
std::optional<std::string> decisionObject(const std::string& behavior);

// The last 512 KiB of a transcript, invalid UTF-8 replaced; none when it cannot be opened.
std::optional<std::string> tail(const std::string& path);
// The nearest ancestor process that is a regular desktop application.
std::optional<pid_t> hostAppPID();

} // namespace ClaudeHook
