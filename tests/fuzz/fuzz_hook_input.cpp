// The hook mode's reading of an event as Claude Code sends it on standard input: the user
// information and the alert text come out of any input, and both can be sent (the bus
// carries valid UTF-8 only).

#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "FuzzSupport.h"
#include "ai/Transcript.h"
#include "claude/ClaudeHook.h"
#include "text/Text.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A fixed home folder, so that the "~" abbreviation is reachable and reproducible.
    setenv("HOME", "/home/fuzz", 1);
    Fuzz::pinEnvironment();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view in = Fuzz::text(data, size);
    // As the hook reads standard input.
    const nlohmann::json input = ClaudeHook::parseEvent(in);

    const nlohmann::json info = ClaudeHook::eventInfo(input, std::nullopt);
    FUZZ_CHECK(info.contains("event") && info["event"].is_string());
    (void)info.dump();
    // What is sent fits a card and is still valid UTF-8.
    for (const auto& value : ClaudeHook::forwarded(info))
        if (value.is_string()) {
            FUZZ_CHECK(value.get_ref<const std::string&>().size() <= ClaudeHook::kForwardBytes);
            FUZZ_CHECK(Text::isValidUtf8(value.get_ref<const std::string&>()));
        }

    const auto tool = input.contains("tool_name") && input["tool_name"].is_string()
                          ? input["tool_name"].get<std::string>()
                          : std::string("a tool");
    // A copy, as the hook takes it for a permission request.
    const auto toolInput = input.contains("tool_input") && input["tool_input"].is_object()
                               ? input["tool_input"]
                               : nlohmann::json::object();
    const std::string message = ClaudeHook::describe(tool, toolInput);
    FUZZ_CHECK(Text::isValidUtf8(message));
    // The rule offered with the alert, from the same input.
    FUZZ_CHECK(Text::isValidUtf8(PermissionRule::rule(tool, toolInput)));
    return 0;
}
