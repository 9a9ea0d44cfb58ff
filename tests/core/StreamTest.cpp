#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>

#include "ai/Stream.h"

namespace {

std::ifstream fixture(const char* name) {
    return std::ifstream(std::string(BRISEL_FIXTURES) + "/" + name);
}

TEST(Stream, ApiLinesEachReadByExactlyOneParser) {
    const std::string fallback = "Claude stopped with an error.";
    struct Case {
        const char* name;
        std::string line;
        std::optional<std::string> text, stop, error;
    } cases[] = {
        {"text delta",
         R"(data: {"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"Hel"}})",
         "Hel",
         {},
         {}},
        {"empty delta kept",
         R"(data: {"type":"content_block_delta","delta":{"type":"text_delta","text":""}})",
         "",
         {},
         {}},
        {"delta text not trimmed",
         R"(data: {"type":"content_block_delta","delta":{"type":"text_delta","text":" a\n"}})",
         " a\n",
         {},
         {}},
        {"no space after colon",
         R"(data:{"type":"content_block_delta","delta":{"type":"text_delta","text":"x"}})",
         "x",
         {},
         {}},
        {"tabs and spaces around",
         "data: \t{\"type\":\"content_block_delta\",\"delta\":{\"type\":\"text_delta\","
         "\"text\":\"x\"}} \t",
         "x",
         {},
         {}},
        {"upper-case prefix",
         R"(DATA: {"type":"content_block_delta","delta":{"type":"text_delta","text":"Hel"}})",
         {},
         {},
         {}},
        {"space before prefix",
         R"( data: {"type":"content_block_delta","delta":{"type":"text_delta","text":"Hel"}})",
         {},
         {},
         {}},
        {"no type", R"(data: {"delta":{"type":"text_delta","text":"Hel"}})", {}, {}, {}},
        {"delta without type", R"(data: {"type":"content_block_delta","delta":{"text":"Hel"}})", {}, {}, {}},
        {"other delta type",
         R"(data: {"type":"content_block_delta","delta":{"type":"input_json_delta","text":"{"}})",
         {},
         {},
         {}},
        {"text not a text",
         R"(data: {"type":"content_block_delta","delta":{"type":"text_delta","text":7}})",
         {},
         {},
         {}},
        {"stop reason",
         R"(data: {"type":"message_delta","delta":{"stop_reason":"end_turn"}})",
         {},
         "end_turn",
         {}},
        {"null stop reason", R"(data: {"type":"message_delta","delta":{"stop_reason":null}})", {}, {}, {}},
        {"error message",
         R"(data: {"type":"error","error":{"type":"overloaded_error","message":"Busy"}})",
         {},
         {},
         "Busy"},
        {"error without object", R"(data: {"type":"error"})", {}, {}, fallback},
        {"error message not a text", R"(data: {"type":"error","error":{"message":5}})", {}, {}, fallback},
        {"unknown type", R"(data: {"type":"ping"})", {}, {}, {}},
        {"event line", "event: message_stop", {}, {}, {}},
        {"blank line", "", {}, {}, {}},
        {"done marker", "data: [DONE]", {}, {}, {}},
        {"top-level array", R"(data: [{"type":"error"}])", {}, {}, {}},
        {"truncated json", R"(data: {"type":"content_block_delta","delta":{"type":"text_del)", {}, {}, {}},
        // Nested far past any event: refused before it is built.
        {"error nested a million deep",
         R"(data: {"type":"error","error":{"message":"Busy"},"x":)" + std::string(1'000'000, '[') +
             std::string(1'000'000, ']') + "}",
         {},
         {},
         {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Stream::apiText(c.line), c.text) << c.name;
        EXPECT_EQ(Stream::apiStop(c.line), c.stop) << c.name;
        EXPECT_EQ(Stream::apiError(c.line), c.error) << c.name;
    }
}

TEST(Stream, CliLines) {
    using L = Stream::CLILine;
    struct Case {
        const char* name;
        std::string line;
        std::optional<L> parsed;
    } cases[] = {
        {"text delta",
         R"({"type":"stream_event","event":{"type":"content_block_delta","delta":{"type":"text_delta","text":"Hi"}}})",
         L::text("Hi")},
        {"result", R"({"type":"result","result":"Done","is_error":false})", L::result("Done", false)},
        {"error result without text", R"({"type":"result","is_error":true})", L::result("", true)},
        {"bare result", R"({"type":"result"})", L::result("", false)},
        {"result of other types", R"({"type":"result","result":3,"is_error":"yes"})", L::result("", false)},
        {"padded", " \t{\"type\":\"result\",\"result\":\"ok\"}\t ", L::result("ok", false)},
        {"other event type", R"({"type":"stream_event","event":{"type":"message_stop"}})", {}},
        {"other delta type",
         R"({"type":"stream_event","event":{"type":"content_block_delta","delta":{"type":"thinking_delta","text":"x"}}})",
         {}},
        {"assistant", R"({"type":"assistant","message":{"content":[]}})", {}},
        {"type not a text", R"({"type":1})", {}},
        {"not json", "Error: not logged in", {}},
        {"sse line", R"(data: {"type":"result"})", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Stream::cli(c.line), c.parsed) << c.name;
    EXPECT_NE(L::result("a", true), L::result("a", false));
    EXPECT_NE(L::text("a"), L::result("a", false));
}

// Folds a captured event stream the way the client reads it: text, else stop, else error.
TEST(Stream, CapturedEventStreamFoldsToTheAnswer) {
    auto in = fixture("stream-messages.sse");
    ASSERT_TRUE(in) << "missing fixture";
    std::string answer, stop;
    std::optional<std::string> error;
    for (std::string line; std::getline(in, line);) {
        if (auto text = Stream::apiText(line))
            answer += *text;
        else if (auto reason = Stream::apiStop(line))
            stop = *reason;
        else if (auto failed = Stream::apiError(line))
            error = failed;
    }
    EXPECT_EQ(answer, "Hello, world!\n");
    EXPECT_EQ(stop, "end_turn");
    EXPECT_FALSE(error);
}

TEST(Stream, CapturedCliOutputFoldsToTheAnswer) {
    auto in = fixture("stream-cli.jsonl");
    ASSERT_TRUE(in) << "missing fixture";
    std::string partial;
    std::optional<Stream::CLILine::Result> result;
    for (std::string line; std::getline(in, line);) {
        const auto parsed = Stream::cli(line);
        if (!parsed) continue;
        if (const auto* text = parsed->as<Stream::CLILine::Text>()) partial += text->text;
        if (const auto* done = parsed->as<Stream::CLILine::Result>()) result = *done;
    }
    EXPECT_EQ(partial, "The cat");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->text, "The cat");
    EXPECT_FALSE(result->isError);
}

} // namespace
