#pragma once
// Readers of one streamed line: the server-sent event lines of the Messages interface and
// the stream-JSON lines of the Claude Code command-line tool. A line that is not what a
// reader looks for gives none, so blank lines, comments and other events fall through.

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace Stream {

struct CLILine {
    // The next piece of the answer.
    struct Text {
        std::string text;
        bool operator==(const Text&) const = default;
    };
    // The final line: the whole answer, or the tool's error text.
    struct Result {
        std::string text;
        bool isError = false;
        bool operator==(const Result&) const = default;
    };

    using Value = std::variant<Text, Result>;
    Value value;

    static CLILine text(std::string piece) { return {Text{std::move(piece)}}; }
    static CLILine result(std::string text, bool isError) { return {Result{std::move(text), isError}}; }
    template <class T> bool is() const { return std::holds_alternative<T>(value); }
    template <class T> const T* as() const { return std::get_if<T>(&value); }
    bool operator==(const CLILine&) const = default;
};

// The text of a "content_block_delta" event with a "text_delta", unchanged (maybe empty).
std::optional<std::string> apiText(std::string_view line);
// The stop reason of a "message_delta" event.
std::optional<std::string> apiStop(std::string_view line);
// The message of an "error" event; a fixed sentence when the event carries none.
std::optional<std::string> apiError(std::string_view line);
// A text delta or the final result line of the command-line tool.
std::optional<CLILine> cli(std::string_view line);

} // namespace Stream
