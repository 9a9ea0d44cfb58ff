#pragma once
// Recognisers of everyday selections: phone numbers, file paths, JSON, single words, and the
// applications in which a reply is likely.

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace Everyday {

// "+" (when the text begins with one) followed by the digits; none when the text is not
// shaped like a phone number.
std::optional<std::string> phone(std::string_view text);

// The text itself when it has the shape of a file path (at most 400 characters, no "://").
std::optional<std::string> path(std::string_view text);

struct PathAndLine {
    std::string path;
    std::optional<int64_t> line;
    bool operator==(const PathAndLine&) const = default;
};
// A trailing ":line" or ":line:column" split off; the line is the first trailing number.
PathAndLine pathAndLine(std::string_view text);

// Deeper nesting than this is refused rather than risk the stack of a recursive writer.
inline constexpr int kMaxJsonDepth = 512;

// Whether the text reads as JSON nested at most kMaxJsonDepth deep. Readers of outside JSON
// check this first: copying or writing a deeper document recurses past the stack.
bool jsonDepthWithin(std::string_view text);

// True when the text (not trimmed) is a JSON array or object of 2 to 2,000,000 characters
// nested at most kMaxJsonDepth deep.
bool isJSON(std::string_view text);
// The trimmed text parsed and written back: pretty (indented, keys sorted) or compact
// (keys in their input order); "/" is never escaped. None when it is no array or object.
std::optional<std::string> json(std::string_view text, bool pretty);

// 2 to 30 characters, letters first and last, only letters, "-", "'" and "’" between.
bool isWord(std::string_view text);

// Application ids of mail and chat programs: the macOS bundle identifiers and the Linux
// desktop-file ids of the same programs.
const std::set<std::string, std::less<>>& messagingApps();

} // namespace Everyday
