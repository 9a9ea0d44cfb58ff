/*
 * Runs the brisel-classify program as a shell user would and checks its output, its messages and
 * its exit status. One helper builds the command line, collects what the tool prints and returns
 * it with the status. Time and zone are passed in wherever the answer depends on them.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>

namespace {

// The status stays -1 when the shell could not be started or did not end by a normal exit.
struct Outcome {
    std::string out;
    int status = -1;
};

// Runs the tool through /bin/sh with the given arguments (and redirection), its standard input
// piped from `feed` when there is one; its standard error is dropped unless `errors` is set.
Outcome classify(const std::string& args, const std::string& feed = "", bool errors = false) {
    // The order of the redirections matters: standard error is first pointed at the pipe, then
    // standard output is dropped. The other way round both would be lost. In a pipeline the shell
    // returns the status of the last command, which is the tool and not the feed.
    const std::string command = (feed.empty() ? "" : feed + " | ") + "'" + BRISEL_CLASSIFY + "' " + args +
                                (errors ? " 2>&1 >/dev/null" : " 2>/dev/null");
    Outcome run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        run.out.append(buffer, n);
    const int status = pclose(pipe);
    // pclose returns a wait status, from which the exit code has to be taken out.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::string fixture(const char* name) {
    return std::string(BRISEL_FIXTURES) + "/" + name;
}

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

const std::string kPinned = "--now 2026-03-04T10:00:00Z --tz Europe/Berlin";

TEST(ClassifyTool, OneObjectPerLineInAFixedForm) {
    const Outcome run = classify("--lines " + kPinned + " < '" + fixture("classify-lines.txt") + "'");
    EXPECT_EQ(run.status, 0);
    // Compares the whole output byte for byte, so member order and spacing are part of the form.
    EXPECT_EQ(run.out, slurp(fixture("classify-lines.jsonl")));
}

TEST(ClassifyTool, WholeInputIsOneSelection) {
    const Outcome run = classify(kPinned + " < '" + fixture("classify-address.txt") + "'");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out,
              "{\"kind\":\"address\",\"payload\":{\"address\":\"10 Downing Street, London, SW1A 2AA\"},"
              "\"preview\":\"10 Downing Street, London, SW1A 2AA\"}\n");
    // Empty input still gives one object, of kind text.
    EXPECT_EQ(classify(kPinned + " < /dev/null").out,
              "{\"kind\":\"text\",\"payload\":null,\"preview\":null}\n");
}

TEST(ClassifyTool, OffSetAndZone) {
    const Outcome off =
        classify("--lines " + kPinned + " --off phone,email < '" + fixture("classify-lines.txt") + "'");
    // The first input line falls back to plain text once phone and email are switched off, rather
    // than being left out.
    EXPECT_EQ(off.out.substr(0, off.out.find('\n')), "{\"kind\":\"text\",\"payload\":null,\"preview\":null}");
    EXPECT_EQ(off.out.find("\"phone\""), std::string::npos);

    const Outcome tokyo = classify("--now 2026-03-04T10:00:00Z --tz Asia/Tokyo", "printf '3:30pm EST'");
    // 3:30pm EST is 20:30 UTC, which is 5:30 the next morning in Tokyo. Now is a Wednesday, hence
    // Thu.
    EXPECT_NE(tokyo.out.find("\"your time Thu 5:30 AM GMT+9\""), std::string::npos) << tokyo.out;
}

// Standard input is read in blocks and no recogniser sees a huge cluster whole, so inputs of
// many megabytes come back with their line.
TEST(ClassifyTool, HugeInputsComeBack) {
    const struct {
        // A shell command that writes the input, not the input itself. The first writes one letter
        // with 4,194,304 combining accents, a single cluster of 8 MiB; the second writes 3,145,728
        // invalid bytes with spaces between, and each counts as a word.
        const char* feed;
        const char* out;
    } cases[] = {
        {"python3 -c \"import sys;sys.stdout.buffer.write(b'a'+'\\u0301'.encode()*(4<<20))\"",
         "{\"kind\":\"text\",\"payload\":null,\"preview\":null}\n"},
        {"python3 -c \"import sys;sys.stdout.buffer.write(b'\\xff '*(3<<20))\"",
         "{\"kind\":\"long text\",\"payload\":{\"words\":3145728},\"preview\":\"13678 min read\"}\n"},
    };
    for (const auto& c : cases) {
        const Outcome run = classify(kPinned, c.feed);
        EXPECT_EQ(run.status, 0) << c.feed;
        EXPECT_EQ(run.out, c.out) << c.feed;
    }
}

// Options must match in full, so --helpful is not taken for --help.
TEST(ClassifyTool, BadArgumentsFailWithStatus2) {
    const struct {
        const char* args;
        const char* error; // the first line on standard error
    } cases[] = {
        {"--tz Nowhere/City", "brisel-classify: unknown time zone: Nowhere/City"},
        {"--now yesterday", "brisel-classify: --now needs an ISO 8601 instant such as 2026-03-04T10:00:00Z"},
        {"--now", "brisel-classify: missing value for --now"},
        {"--bogus", "brisel-classify: unknown option --bogus"},
        {"--bogus x", "brisel-classify: unknown option --bogus"},
        {"--lines --helpful", "brisel-classify: unknown option --helpful"},
    };
    for (const auto& c : cases) {
        // With errors set, out holds standard error in place of the normal output. Input comes
        // from /dev/null so that the tool cannot wait for the terminal.
        const Outcome run = classify(std::string(c.args) + " < /dev/null", "", true);
        EXPECT_EQ(run.status, 2) << c.args;
        EXPECT_EQ(run.out.substr(0, run.out.find('\n')), c.error) << c.args;
    }
}

TEST(ClassifyTool, HelpPrintsTheOptionsAndSucceeds) {
    for (const char* args : {"--help", "-h", "--lines -h"}) {
        const Outcome run = classify(std::string(args) + " < /dev/null");
        EXPECT_EQ(run.status, 0) << args;
        // Searching backwards from position 0 can only match at the start, so this tests how the
        // text begins. Standard error is dropped here, so the help must come on standard output.
        EXPECT_EQ(run.out.rfind("usage: brisel-classify [--lines]", 0), 0u) << run.out;
        for (const char* option : {"--actions", "--now ISO-8601", "--tz ZONE", "--off NAME", "-h, --help"})
            EXPECT_NE(run.out.find(option), std::string::npos) << option;
    }
}

} // namespace
