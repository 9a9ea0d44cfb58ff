/*
 * Turns one line of streamed output into a text piece, a stop reason, an error message or a final
 * result. Each reader parses the line into a JSON object, checks its "type", follows the members
 * it needs and gives none at the first mismatch. The api readers share event(), which insists on
 * the "data:" prefix, while cli() takes the bare line as JSON. No state is kept between calls, so
 * the readers can be tried on the same line in any order.
 */
#include "ai/Stream.h"

#include <nlohmann/json.hpp>

#include "classifier/Everyday.h"

namespace Stream {

namespace {

using nlohmann::json;

// Spaces and tabs only: a line break inside a line is not ours to drop.
std::string_view trimSpacesTabs(std::string_view s) {
    const auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

std::optional<json> object(std::string_view text) {
    // Trimming only narrows the view, so a line of blanks ends up empty and is refused as JSON
    // further down.
    text = trimSpacesTabs(text);
    // A deep nest costs memory in every level it builds, and no event of the stream nests.
    if (!Everyday::jsonDepthWithin(text)) return std::nullopt;
    // With exceptions switched off, malformed text comes back as a discarded value, which the next
    // test turns into none along with arrays and bare numbers.
    json value = json::parse(text, nullptr, false);
    if (value.is_discarded() || !value.is_object()) return std::nullopt;
    return value;
}

// The member when it is a text.
const std::string* textMember(const json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return nullptr;
    // This points into `object` itself, so callers copy the text before their parsed value goes
    // out of scope.
    return it->get_ptr<const std::string*>();
}

const json* objectMember(const json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_object()) return nullptr;
    return &*it;
}

bool hasType(const json& object, std::string_view type) {
    const std::string* t = textMember(object, "type");
    return t && *t == type;
}

// The object of a "data:" line whose "type" is `type`.
std::optional<json> event(std::string_view line, std::string_view type) {
    constexpr std::string_view prefix = "data:";
    // substr() clamps to the line's length, so a line shorter than the prefix compares unequal
    // instead of throwing.
    if (line.substr(0, prefix.size()) != prefix) return std::nullopt;
    auto value = object(line.substr(prefix.size()));
    if (!value || !hasType(*value, type)) return std::nullopt;
    return value;
}

// The text of a delta object of type "text_delta".
std::optional<std::string> textDelta(const json& holder) {
    const json* delta = objectMember(holder, "delta");
    if (!delta || !hasType(*delta, "text_delta")) return std::nullopt;
    const std::string* text = textMember(*delta, "text");
    if (!text) return std::nullopt;
    return *text;
}

} // namespace

std::optional<std::string> apiText(std::string_view line) {
    const auto value = event(line, "content_block_delta");
    if (!value) return std::nullopt;
    return textDelta(*value);
}

std::optional<std::string> apiStop(std::string_view line) {
    const auto value = event(line, "message_delta");
    if (!value) return std::nullopt;
    const json* delta = objectMember(*value, "delta");
    if (!delta) return std::nullopt;
    // A "stop_reason" of null is no string and gives none, just like a missing one.
    const std::string* reason = textMember(*delta, "stop_reason");
    if (!reason) return std::nullopt;
    return *reason;
}

std::optional<std::string> apiError(std::string_view line) {
    const auto value = event(line, "error");
    if (!value) return std::nullopt;
    if (const json* error = objectMember(*value, "error"))
        if (const std::string* message = textMember(*error, "message")) return *message;
    // The error is reported even without a readable message, because none would tell the caller
    // that the line was no error.
    return std::string("Claude stopped with an error.");
}

std::optional<CLILine> cli(std::string_view line) {
    const auto value = object(line);
    if (!value) return std::nullopt;
    const std::string* type = textMember(*value, "type");
    if (!type) return std::nullopt;
    // The tool wraps the same delta event one level deeper, under "event", so textDelta() serves
    // both formats.
    if (*type == "stream_event") {
        const json* event = objectMember(*value, "event");
        if (!event || !hasType(*event, "content_block_delta")) return std::nullopt;
        auto text = textDelta(*event);
        if (!text) return std::nullopt;
        return CLILine::text(std::move(*text));
    }
    if (*type == "result") {
        const std::string* result = textMember(*value, "result");
        const auto flag = value->find("is_error");
        // The type is tested before get<bool>(), which throws on anything but a boolean; a missing
        // flag or the string "true" counts as no error.
        const bool isError = flag != value->end() && flag->is_boolean() && flag->get<bool>();
        // A result line without a text still yields a Result, with an empty text, so the caller
        // learns that the answer has ended.
        return CLILine::result(result ? *result : std::string(), isError);
    }
    return std::nullopt;
}

} // namespace Stream
