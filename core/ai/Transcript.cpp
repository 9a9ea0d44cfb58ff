/*
 * Sums up the last turn of a session transcript and builds permission rules from tool calls.
 * from() walks the lines backwards from the newest record to the user's latest prompt, gathering
 * edited files, a count of shell commands and the newest text. line() renders the files and
 * commands, and message() puts that line above the shortened text. rule() is independent of the
 * summary but reads tool inputs through the same helpers.
 */
#include "ai/Transcript.h"

#include "classifier/Everyday.h"

#include <algorithm>

#include "text/Text.h"
#include "text/Url.h"

namespace {

using nlohmann::json;

// Null stands for all of these: not an object, no such key, or a value that is no string.
// Otherwise the pointer refers into `object` and lives no longer than it.
const std::string* text(const json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return nullptr;
    return it->get_ptr<const std::string*>();
}

// The blocks of a message's content; none when the content is not an array of objects.
std::vector<json> blocks(const json& message) {
    const auto it = message.find("content");
    if (it == message.end() || !it->is_array()) return {};
    // A single entry that is no object discards the whole list, so callers can look up members in
    // each block without testing it again.
    for (const auto& block : *it)
        if (!block.is_object()) return {};
    return it->get<std::vector<json>>();
}

bool isEditTool(std::string_view name) {
    return name == "Edit" || name == "Write" || name == "MultiEdit" || name == "NotebookEdit";
}

// "file_path" when the key is there (whatever its value), else "notebook_path".
const std::string* editedPath(const json& input) {
    if (!input.is_object()) return nullptr;
    if (input.contains("file_path")) return text(input, "file_path");
    return text(input, "notebook_path");
}

std::string lastPathComponent(std::string_view path) {
    if (path.empty()) return {};
    // One character is kept, so "///" shrinks to "/" and is caught below, while "/a/b//" becomes
    // "/a/b" and gives "b".
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    if (path == "/") return "/";
    const size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Absolute paths are written "//path" in permission rules.
std::string rulePath(const std::string& path) {
    // For example "/src/a.cpp" becomes "//src/a.cpp", while "src/a.cpp" stays as it is.
    return path.starts_with("/") ? "/" + path : path;
}

} // namespace

TurnSummary TurnSummary::from(std::string_view jsonl) {
    std::vector<std::string_view> lines;
    for (size_t from = 0; from <= jsonl.size();) {
        // Without a further line break, find() gives npos and min() turns it into the end of the
        // text; `from` then passes the size and ends the loop. Empty lines are dropped: "a\n\nb"
        // gives "a" and "b".
        const size_t end = std::min(jsonl.find('\n', from), jsonl.size());
        if (end > from) lines.push_back(jsonl.substr(from, end - from));
        from = end + 1;
    }

    TurnSummary summary;
    // Going from the newest line back means the walk can stop at the prompt and older lines are
    // never parsed.
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        // A line nested too deep would overflow the stack when its blocks are copied.
        if (!Everyday::jsonDepthWithin(*line)) continue;
        const json record = json::parse(*line, nullptr, false);
        // A first line cut off in the middle normally fails to parse and is passed over here, as
        // is any other line that is no JSON object.
        if (record.is_discarded() || !record.is_object()) continue;
        const auto message = record.find("message");
        const std::string* type = text(record, "type");
        if (message == record.end() || !message->is_object() || !type) continue;

        if (*type == "user") {
            // Only the user's own prompt ends the turn, not a record of tool results.
            if (text(*message, "content")) break;
            const auto content = blocks(*message);
            if (std::any_of(content.begin(), content.end(), [](const json& b) {
                    const std::string* t = text(b, "type");
                    return t && *t == "text";
                }))
                break;
            continue;
        }
        if (*type != "assistant") continue;

        const auto content = blocks(*message);
        // Blocks are read backwards too, so that the first text found is the last one written in
        // the newest record that has any.
        for (auto block = content.rbegin(); block != content.rend(); ++block) {
            const std::string* kind = text(*block, "type");
            if (!kind) continue;
            if (*kind == "text") {
                // An empty text block leaves lastText empty, so the search goes on to an older
                // block.
                if (summary.lastText.empty())
                    if (const std::string* t = text(*block, "text")) summary.lastText = *t;
            } else if (*kind == "tool_use") {
                const std::string* name = text(*block, "name");
                if (!name) continue;
                if (isEditTool(*name)) {
                    const auto input = block->find("input");
                    const std::string* path = input == block->end() ? nullptr : editedPath(*input);
                    if (!path) continue;
                    std::string file = lastPathComponent(*path);
                    // The first sighting is the newest edit, so a file edited repeatedly takes the
                    // place of its last edit. Edits of a, b, a are collected as a, b and reversed
                    // below into b, a.
                    if (!file.empty() &&
                        std::find(summary.files.begin(), summary.files.end(), file) == summary.files.end())
                        summary.files.push_back(std::move(file));
                } else if (*name == "Bash") {
                    ++summary.commands;
                }
            }
        }
    }
    std::reverse(summary.files.begin(), summary.files.end());
    return summary;
}

std::string TurnSummary::line() const {
    std::vector<std::string> parts;
    if (!files.empty()) {
        std::string part = "Changed ";
        for (size_t i = 0; i < std::min<size_t>(files.size(), 3); ++i)
            part += (i ? ", " : "") + files[i];
        // The test also keeps the unsigned subtraction from wrapping. Five files give three names
        // and "+2 more"; exactly three give no suffix.
        if (files.size() > 3) part += " +" + std::to_string(files.size() - 3) + " more";
        parts.push_back(std::move(part));
    }
    if (commands > 0) parts.push_back(std::to_string(commands) + " command" + (commands == 1 ? "" : "s"));
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i)
        out += (i ? " \u00B7 " : "") + parts[i];
    return out;
}

std::string TurnSummary::message() const {
    std::string said = Text::trimmed(lastText);
    // Trimming comes first so that outer white space does not use up the limit. The ellipsis is
    // added on top of the 180.
    if (Text::length(said) > 180) said = Text::prefix(said, 180) + "\u2026";
    const std::string summary = line();
    // The line break is written only when both parts exist, so the message never begins or ends
    // with an empty line of its own.
    if (summary.empty()) return said;
    if (said.empty()) return summary;
    return summary + "\n" + said;
}

namespace PermissionRule {

// Whenever the input lacks the member a rule needs, the result falls back to the bare tool name.
std::string rule(std::string_view tool, const nlohmann::json& input) {
    const std::string name(tool);
    if (tool == "Bash") {
        const std::string* command = text(input, "command");
        return command ? "Bash(" + *command + ")" : name;
    }
    // All the edit tools share the "Edit" rule, so a Write to "/tmp/a" gives "Edit(//tmp/a)".
    if (isEditTool(tool)) {
        const std::string* path = editedPath(input);
        return path ? "Edit(" + rulePath(*path) + ")" : name;
    }
    if (tool == "Read") {
        const std::string* path = text(input, "file_path");
        return path ? "Read(" + rulePath(*path) + ")" : name;
    }
    if (tool == "WebFetch") {
        const std::string* url = text(input, "url");
        if (!url) return name;
        // Only the host enters the rule; path and query are left out. An address that does not
        // parse, or has no host, gives the tool name alone.
        const auto parsed = Url::parse(*url);
        const auto host = parsed ? parsed->decodedHost() : std::nullopt;
        return host && !host->empty() ? "WebFetch(domain:" + *host + ")" : name;
    }
    return name;
}

} // namespace PermissionRule
