#pragma once
// Where to-dos and notes go.

#include <array>
#include <string_view>
#include <utility>

#include "model/EnumNames.h"

enum class TaskTarget { reminders, things, todoist };
enum class NotesTarget { appleNotes, markdown, obsidian, notion };

template <> struct EnumTable<TaskTarget> {
    static constexpr std::array<std::pair<TaskTarget, std::string_view>, 3> cases{
        {{TaskTarget::reminders, "reminders"},
         {TaskTarget::things, "things"},
         {TaskTarget::todoist, "todoist"}}};
    static constexpr TaskTarget fallback = TaskTarget::reminders;
};

template <> struct EnumTable<NotesTarget> {
    static constexpr std::array<std::pair<NotesTarget, std::string_view>, 4> cases{
        {{NotesTarget::appleNotes, "appleNotes"},
         {NotesTarget::markdown, "markdown"},
         {NotesTarget::obsidian, "obsidian"},
         {NotesTarget::notion, "notion"}}};
    // Apple Notes does not exist here: notes go to a Markdown file unless chosen otherwise.
    static constexpr NotesTarget fallback = NotesTarget::markdown;
};
