#pragma once
// The executable's entry: picks the mode from the command line before anything else runs.
// The hook mode runs in the executable itself, which links none of Qt; every other mode is
// in a module the entry loads for it (Modes.h), the ask mode's without Qt's GUI. So both
// command-line modes start fast and need no display.

#include <optional>
#include <string>
#include <vector>

#include "actions/Action.h"

namespace Entry {

struct Choice {
    enum class Mode { hook, help, version, snapshot, ask, app };
    Mode mode = Mode::app;
    std::string folder;           // snapshot: the folder, as given
    std::optional<Action> action; // ask: the action
    bool operator==(const Choice&) const = default;
};

// The whole argument list, program path first. "--hook" anywhere wins, then "--help" or
// "-h", then "--version" or "-V". Only the first "--snapshot" and the first "--ask" count;
// a missing or unknown value falls through to the next mode. Anything else starts the
// tray application, as it always has: launchers pass their own arguments.
Choice choose(const std::vector<std::string>& args);

// What --help and --version print, for the program named `program`.
std::string usage(const std::string& program);
std::string version();

// Where a module is looked for, first to last, for the executable at this path.
std::vector<std::string> modulePaths(const std::string& executable, const char* module);
// A symbol of a module (Modes.h), loading it on first use; null when it cannot be loaded.
void* symbol(const char* module, const char* name);

int main(int argc, char** argv);

} // namespace Entry
