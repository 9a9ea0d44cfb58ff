#pragma once
// The executable's entry: picks the mode from the command line before anything else runs.
// The hook mode starts no Qt application at all and the ask mode only a core one, so both
// start fast and need no display.

#include <optional>
#include <string>
#include <vector>

#include "actions/Action.h"

namespace Entry {

struct Choice {
    enum class Mode { hook, snapshot, ask, app };
    Mode mode = Mode::app;
    std::string folder;           // snapshot: the folder, as given
    std::optional<Action> action; // ask: the action
    bool operator==(const Choice&) const = default;
};

// The whole argument list, program path first. Only the first "--snapshot" and the first
// "--ask" count; a missing or unknown value falls through to the next mode.
Choice choose(const std::vector<std::string>& args);

int main(int argc, char** argv);

} // namespace Entry
