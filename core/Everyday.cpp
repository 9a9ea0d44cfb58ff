/*
 * Recognises no phone number, path, JSON or word in any text and returns empty results; only
 * pathAndLine hands its text back, whole and without a line number.
 */
#include "Everyday.h"

namespace Everyday {

std::optional<std::string> phone(std::string_view) {
    return std::nullopt;
}
std::optional<std::string> path(std::string_view) {
    return std::nullopt;
}
PathAndLine pathAndLine(std::string_view text) {
    return {std::string(text), std::nullopt};
}
bool isJSON(std::string_view) {
    return false;
}
std::optional<std::string> json(std::string_view, bool) {
    return std::nullopt;
}
bool isWord(std::string_view) {
    return false;
}

const std::set<std::string, std::less<>>& messagingApps() {
    static const std::set<std::string, std::less<>> apps;
    return apps;
}

} // namespace Everyday
