#pragma once
// Where to-dos and notes go.

#include <array>
#include <optional>
#include <string_view>
#include <utility>

enum class TaskTarget { reminders, things, todoist };
enum class NotesTarget { appleNotes, markdown, obsidian, notion };

// Raw values equal the case names; parsing is exact and case-sensitive.
namespace Targets {
inline constexpr std::array<std::pair<TaskTarget, std::string_view>, 3> taskCases{
    {{TaskTarget::reminders, "reminders"}, {TaskTarget::things, "things"}, {TaskTarget::todoist, "todoist"}}};
inline constexpr std::array<std::pair<NotesTarget, std::string_view>, 4> notesCases{
    {{NotesTarget::appleNotes, "appleNotes"},
     {NotesTarget::markdown, "markdown"},
     {NotesTarget::obsidian, "obsidian"},
     {NotesTarget::notion, "notion"}}};
std::string_view name(TaskTarget target);
std::string_view name(NotesTarget target);
std::optional<TaskTarget> parseTask(std::string_view raw);
std::optional<NotesTarget> parseNotes(std::string_view raw);
} // namespace Targets
