#include "claude/ClaudeHook.h"

#include <cstdlib>

[[noreturn]] void ClaudeHook::runFromCommandLine() { std::exit(0); }
