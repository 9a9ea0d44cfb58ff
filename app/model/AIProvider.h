#pragma once
// Who answers AI requests: the user's Claude Code tool or the Messages interface with the
// user's key. A setting's value, so it lives with the settings; claude/ implements both.

#include <array>
#include <string_view>
#include <utility>

#include "model/EnumNames.h"

enum class AIProvider { claudeCode, apiKey };

template <> struct EnumTable<AIProvider> {
    static constexpr std::array<std::pair<AIProvider, std::string_view>, 2> cases{
        {{AIProvider::claudeCode, "claudeCode"}, {AIProvider::apiKey, "apiKey"}}};
};

namespace AIProviders {
// The provider of a user who never chose one: without the Claude Code tool only a key can
// work, and a key the user stored wins over the tool. Callers ask for the key only when the
// tool is found.
inline AIProvider rule(bool toolFound, bool keyStored) {
    return toolFound && !keyStored ? AIProvider::claudeCode : AIProvider::apiKey;
}
} // namespace AIProviders
