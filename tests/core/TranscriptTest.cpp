#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "ai/Transcript.h"

namespace {

using nlohmann::json;

std::string fixture(const char* name) {
    std::ifstream in(std::string(BRISEL_FIXTURES) + "/" + name);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
}

// A tail cut at both ends, tool-result records inside the turn, an older turn before the
// prompt, repeated and same-named files, and an empty newest text block.
TEST(TurnSummary, SumsUpTheLastTurnOfATranscriptTail) {
    const std::string tail = fixture("turn-last.jsonl");
    ASSERT_FALSE(tail.empty()) << "missing fixture";
    const TurnSummary summary = TurnSummary::from(tail);
    EXPECT_EQ(summary.files, (std::vector<std::string>{"b.cpp", "a.cpp", "c.h", "n.ipynb"}));
    EXPECT_EQ(summary.commands, 2);
    EXPECT_EQ(summary.lastText, "  All tests pass now.\n");
    EXPECT_EQ(summary.message(), "Changed b.cpp, a.cpp, c.h +1 more \u00B7 2 commands\nAll tests pass now.");
}

TEST(TurnSummary, ReadsOnlyWellFormedRecords) {
    struct Case {
        const char* name;
        std::string jsonl;
        TurnSummary summary;
    } cases[] = {
        {"empty", "", {}},
        {"prompt with text blocks ends the turn",
         R"({"type":"assistant","message":{"content":[{"type":"tool_use","name":"Bash","input":{}}]}}
{"type":"user","message":{"content":[{"type":"text","text":"go"}]}}
{"type":"assistant","message":{"content":[{"type":"text","text":"hi"}]}})",
         {{}, 0, "hi"}},
        {"content that is no array of objects",
         R"({"type":"assistant","message":{"content":[{"type":"text","text":"a"},"x"]}}
{"type":"assistant","message":{"content":"plain"}})",
         {}},
        {"record without message or type",
         R"({"type":"assistant","content":[{"type":"text","text":"a"}]}
{"message":{"content":[{"type":"text","text":"b"}]}})",
         {}},
        {"file_path present but not a text hides notebook_path",
         R"({"type":"assistant","message":{"content":[{"type":"tool_use","name":"NotebookEdit","input":{"file_path":3,"notebook_path":"/n.ipynb"}}]}})",
         {}},
        {"text of another type leaves lastText empty",
         R"({"type":"assistant","message":{"content":[{"type":"text","text":"older"},{"type":"text","text":5}]}})",
         {{}, 0, "older"}},
        {"an edit without a file name names no file",
         R"({"type":"assistant","message":{"content":[{"type":"tool_use","name":"Edit","input":{"file_path":""}}]}})",
         {}},
        {"a line nested too deep to copy is skipped",
         R"({"type":"assistant","message":{"content":[{"type":"text","text":"kept"}]}}
{"type":"assistant","message":{"content":[{"type":"text","text":"x","deep":)" +
             std::string(100000, '[') + std::string(100000, ']') + "}]}}",
         {{}, 0, "kept"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TurnSummary::from(c.jsonl), c.summary) << c.name;
}

TEST(TurnSummary, LineAndMessage) {
    struct Case {
        const char* name;
        TurnSummary summary;
        std::string line, message;
    } cases[] = {
        {"nothing", {}, "", ""},
        {"five files, two commands",
         {{"a", "b", "c", "d", "e"}, 2, ""},
         "Changed a, b, c +2 more \u00B7 2 commands",
         "Changed a, b, c +2 more \u00B7 2 commands"},
        {"three files", {{"a", "b", "c"}, 0, ""}, "Changed a, b, c", "Changed a, b, c"},
        {"one command", {{}, 1, " \n"}, "1 command", "1 command"},
        {"text only, trimmed", {{}, 0, "\n Done. \n"}, "", "Done."},
        {"long text cut",
         {{"x"}, 0, std::string(300, 'w')},
         "Changed x",
         "Changed x\n" + std::string(180, 'w') + "\u2026"},
        {"180 characters kept whole", {{}, 0, std::string(180, 'w')}, "", std::string(180, 'w')},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.summary.line(), c.line) << c.name;
        EXPECT_EQ(c.summary.message(), c.message) << c.name;
    }
}

TEST(PermissionRule, RuleByTool) {
    struct Case {
        const char* tool;
        json input;
        std::string rule;
    } cases[] = {
        {"Bash", {{"command", "npm test"}}, "Bash(npm test)"},
        {"Bash", {{"command", 1}}, "Bash"},
        {"Write", {{"file_path", "/Users/me/a.txt"}}, "Edit(//Users/me/a.txt)"},
        {"Edit", {{"file_path", "src/a.txt"}}, "Edit(src/a.txt)"},
        {"NotebookEdit", {{"notebook_path", "/n.ipynb"}}, "Edit(//n.ipynb)"},
        {"MultiEdit", json::object(), "MultiEdit"},
        {"Read", {{"file_path", "/etc/hosts"}}, "Read(//etc/hosts)"},
        {"Read", {{"notebook_path", "/n.ipynb"}}, "Read"},
        {"WebFetch", {{"url", "https://docs.example.com:8443/a?b"}}, "WebFetch(domain:docs.example.com)"},
        {"WebFetch", {{"url", "mailto:ann@example.com"}}, "WebFetch"},
        {"WebFetch", {{"url", "not a url"}}, "WebFetch"},
        {"WebFetch", json::object(), "WebFetch"},
        {"Glob", {{"pattern", "*.cpp"}}, "Glob"},
        {"bash", {{"command", "ls"}}, "bash"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PermissionRule::rule(c.tool, c.input), c.rule) << c.tool << " " << c.input;
}

} // namespace
