#pragma once
// The `--hook` command mode: Claude Code runs the executable with --hook for every hook
// event; it reports the event to the running application and, for a permission request,
// waits for the user's answer and prints Claude Code's decision object.

#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

#include <nlohmann/json.hpp>

namespace ClaudeHook {

inline constexpr const char* notification = "app.brisel.claude-hook";
inline constexpr const char* decision = "app.brisel.claude-decision";

// The largest event read from standard input and the largest project settings file read.
// Claude Code's biggest events are Write and Edit calls, whose texts are bounded by what
// the model writes in one reply (a few hundred KB); a larger input is dropped, and Claude
// Code then asks in its terminal. Parsing this much takes a fraction of a second and about
// 20 MB at worst, far inside Claude Code's 10 s hook limit.
inline constexpr size_t kInputCap = 1u << 20;
// Claude Code closes standard input once it has written the event; an input still open
// after this is taken as it stands, well inside Claude Code's 10 s limit for the hook.
inline constexpr int kInputWaitMs = 3000;
// The most bytes of one text sent to the application: its alert card shows a few lines.
inline constexpr size_t kForwardBytes = 4096;

// The "approveFromAlert" setting, none when it could not be read (the alert is asked for
// then, as by default). The hook's caller supplies it: the settings store is not linked into
// the hook's own code.
using ApproveFromAlert = std::optional<bool> (*)();

// Reads one hook event from standard input, reports it and exits with status 0; never returns.
[[noreturn]] void runFromCommandLine(ApproveFromAlert approveFromAlert);

// The message of a permission alert for one tool call (the tool name is not used).
std::string describe(const std::string& tool, const nlohmann::json& input);
// Appends `rule` to "permissions" → "allow" of <project>/.claude/settings.local.json.
void addAllowRule(const std::string& rule, const std::string& project);

// The event object of the hook's input; an empty object when it is not a JSON object.
nlohmann::json parseEvent(std::string_view text);
// Whether the input is one of the five events Claude Code sends the hook: an object whose
// "hook_event_name" names one. Anything else makes no card.
bool isEvent(const nlohmann::json& input);
// The user information of the hook notification for an event, up to (not including) the
// permission-request fields; `pid` is the host application when known.
nlohmann::json eventInfo(const nlohmann::json& input, std::optional<pid_t> pid);
// The user information as sent: every text cut to kForwardBytes on a character boundary.
nlohmann::json forwarded(nlohmann::json info);
// Claude Code's decision object for an answer, none for answers that leave it to Claude Code.
std::optional<std::string> decisionObject(const std::string& behavior);

// The last 512 KiB of a transcript, invalid UTF-8 replaced; none when it cannot be opened.
std::optional<std::string> tail(const std::string& path);
// The nearest ancestor process that is a regular desktop application.
std::optional<pid_t> hostAppPID();

} // namespace ClaudeHook
