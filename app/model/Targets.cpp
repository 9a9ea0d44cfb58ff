/*
 * Converts the two target enums to text and back by walking their case tables. Matching is exact,
 * letter case included: unknown text parses to nullopt, and an unlisted value gets an empty name.
 */
#include "model/Targets.h"

std::string_view Targets::name(TaskTarget target) {
    for (const auto& [c, n] : taskCases)
        if (c == target) return n;
    return {};
}

std::string_view Targets::name(NotesTarget target) {
    for (const auto& [c, n] : notesCases)
        if (c == target) return n;
    return {};
}

std::optional<TaskTarget> Targets::parseTask(std::string_view raw) {
    for (const auto& [c, n] : taskCases)
        if (n == raw) return c;
    return std::nullopt;
}

std::optional<NotesTarget> Targets::parseNotes(std::string_view raw) {
    for (const auto& [c, n] : notesCases)
        if (n == raw) return c;
    return std::nullopt;
}
