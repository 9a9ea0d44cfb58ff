#pragma once
// The `--hook` command mode: Claude Code runs the executable with --hook for every hook
// event; it reports the event to the running application and, for a permission request,
// prints the application's decision.

namespace ClaudeHook {

// Reads one hook event from standard input, reports it and exits; never returns.
[[noreturn]] void runFromCommandLine();

} // namespace ClaudeHook
