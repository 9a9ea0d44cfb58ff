/*
 * Drives ClaudeCode against a test version of the command-line tool and checks what comes back:
 * the tool's location, an answer with its partial texts, an error sentence or a sign-in state. The
 * fixture points HOME at an empty folder and PATH at the test tools, so a real installation in the
 * user's home stays out of the way. FAKE_CLAUDE picks the tool's behaviour and has to be set
 * before a run starts. FAKE_CLAUDE_LOG is a path prefix under which the tool leaves its arguments,
 * input and other traces, which tests read back after the run.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <signal.h>

#include "claude/ClaudeCode.h"

namespace {

// A file that cannot be opened reads as empty, so a missing log fails the later comparison instead
// of needing a check of its own.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Returns void because ASSERT_TRUE needs that. A failed open leaves this helper only, and the
// calling test goes on. The execute bit set at the end is what makes the file count as a tool.
void makeTool(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\n");
    f.close();
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// Dead, or a zombie nobody has reaped yet.
bool gone(pid_t pid) {
    // Signal 0 delivers nothing and only asks whether the process can be signalled.
    if (::kill(pid, 0) != 0) return true;
    const QByteArray stat = readFile(QStringLiteral("/proc/%1/stat").arg(pid));
    // The state letter follows the program name, which stands in parentheses and may contain some
    // itself. In "42 (a) b) Z 1" the last ")" is at index 7 and the letter at 9, hence close + 2.
    // An unreadable file gives -1: the process went away after the kill check.
    const qsizetype close = stat.lastIndexOf(')');
    return close < 0 || stat.mid(close + 2, 1) == "Z";
}

class ClaudeCodeTest : public ::testing::Test {
  protected:
    // The variable stays set until the answer is complete, because finished() is evaluated before
    // mode is destroyed. Without a partials vector the callback stays empty.
    AI::Answer ask(const char* behaviour, std::vector<std::string>* partials = nullptr,
                   std::chrono::milliseconds watchdog = ClaudeCode::kWatchdog) {
        EnvVar mode("FAKE_CLAUDE", behaviour);
        ClaudeCode::Partial partial;
        if (partials) partial = [partials](const std::string& s) { partials->push_back(s); };
        return finished(ClaudeCode::ask("Fix it.", "their is", "haiku", partial, watchdog));
    }

    // Declaration order matters here: each folder must exist before the variable that takes its
    // path. Destruction runs backwards, so the variables go before the folders they name.
    QTemporaryDir home;
    EnvVar homeVar{"HOME", home.path().toUtf8()};
    EnvVar pathVar{"PATH", QByteArray(BRISEL_TEST_TOOLS) + ":/usr/bin:/bin"};
    QTemporaryDir logDir;
    QString log = logDir.path() + "/claude";
    EnvVar logVar{"FAKE_CLAUDE_LOG", log.toUtf8()};
};

} // namespace

TEST_F(ClaudeCodeTest, FindsTheToolOnPathThenInTheUsersFoldersThenInEditorExtensions) {
    QTemporaryDir bins;
    const QString a = bins.path() + "/a", b = bins.path() + "/b";
    QDir().mkpath(a);
    makeTool(b + "/claude");
    {
        // The empty entry between the two folders adds no candidate of its own.
        const QString cwd = QDir::currentPath();
        // A shell reads an empty PATH entry as the current folder. Putting a tool there makes that
        // reading visible, since it would come before b.
        QDir::setCurrent(bins.path());
        makeTool(bins.path() + "/claude");
        EnvVar path("PATH", (a + "::" + b).toUtf8());
        EXPECT_EQ(ClaudeCode::path(), b + "/claude");
        QDir::setCurrent(cwd);
    }
    // Folder a exists but holds no tool, and the test's home is still empty, so nothing is left to
    // find.
    EnvVar path("PATH", a.toUtf8());
    EXPECT_FALSE(ClaudeCode::path().has_value());

    const QString ext = home.path() + "/.cursor/extensions/";
    // Versions compare as numbers: 14 beats 9, although as text "2.0.9" sorts after "2.0.14". The
    // newer 2.0.20 has no executable and the 9.0.0 folder has another publisher, so neither may
    // win.
    makeTool(ext + "anthropic.claude-code-2.0.9/resources/native-binary/claude");
    makeTool(ext + "anthropic.claude-code-2.0.14/resources/native-binary/claude");
    QDir().mkpath(ext + "anthropic.claude-code-2.0.20/resources"); // no executable inside
    makeTool(ext + "other.claude-code-9.0.0/resources/native-binary/claude");
    EXPECT_EQ(ClaudeCode::path(), ext + "anthropic.claude-code-2.0.14/resources/native-binary/claude");

    // Earlier finds stay in place while better ones are added, so each step proves precedence and
    // not mere discovery.
    makeTool(home.path() + "/.claude/local/claude");
    EXPECT_EQ(ClaudeCode::path(), home.path() + "/.claude/local/claude");
    makeTool(home.path() + "/.local/bin/claude");
    EXPECT_EQ(ClaudeCode::path(), home.path() + "/.local/bin/claude");
}

TEST_F(ClaudeCodeTest, RunsOneTurnWithTheFixedArgumentsAndTheTaggedSelection) {
    EnvVar nested("CLAUDECODE", "1");
    std::vector<std::string> partials;
    const auto answer = ask("stream", &partials);
    ASSERT_TRUE(answer.ok()) << answer.error().message();
    EXPECT_EQ(answer.value(), "There are two [SECRET-1] mockups.") << "the result line, trimmed";
    // Partials are cumulative: the second one repeats the first and extends it.
    EXPECT_EQ(partials, (std::vector<std::string>{"There are ", "There are two [SECRET-1] mockups."}));

    // The log ends each argument with a zero byte, which keeps empty arguments visible. The split
    // therefore yields one empty piece too many at the end.
    QStringList args = QString::fromUtf8(readFile(log + ".args")).split(QChar(0));
    args.removeLast(); // after the last separator
    EXPECT_EQ(args, ClaudeCode::arguments("haiku"));
    // Stops the test before the fixed indexes below could run past the list.
    ASSERT_EQ(args.size(), 17);
    EXPECT_EQ(args[3], QString()) << "an empty tool list";
    EXPECT_EQ(args[10], "haiku");
    EXPECT_EQ(readFile(log + ".stdin"), "Fix it.\n\n<text>\ntheir is\n</text>");
    EXPECT_FALSE(QFile::exists(log + ".claudecode")) << "CLAUDECODE must not reach the tool";
    EXPECT_EQ(readFile(log + ".pwd").trimmed(), ClaudeCode::workFolder().toUtf8());
}

TEST_F(ClaudeCodeTest, RunsWithoutAnAnswerBecomeOneSentence) {
    struct Case {
        const char* behaviour;
        std::string message;
    } cases[] = {
        {"result-error", "Claude: API Error: rate limit reached"},
        {"no-result", "Claude Code stopped without an answer."},
        {"not-logged-in", "Claude is not signed in. Open Settings → Claude and press Sign in."},
        {"unknown-option", "Your Claude Code is too old for this. Run “claude update”."},
        {"silent", "Claude Code stopped without an answer."},
        {"stderr-message", "Claude: Error: boom"},
        // With no result line the clue starts " \n": that blank piece is the first line.
        {"blank-first-line", "Claude Code stopped without an answer."},
    };
    for (const auto& c : cases) {
        const auto answer = ask(c.behaviour);
        ASSERT_FALSE(answer.ok()) << c.behaviour;
        EXPECT_EQ(answer.error().message(), c.message) << c.behaviour;
    }
}

TEST_F(ClaudeCodeTest, TheWatchdogEndsTheWholeProcessGroup) {
    std::vector<std::string> partials;
    const auto answer = ask("hang", &partials, std::chrono::milliseconds(500));
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error().message(), "Claude did not answer in time.");
    EXPECT_EQ(partials, std::vector<std::string>{"Thinking"});
    const pid_t helper = readFile(log + ".helper").trimmed().toInt();
    // A missing log gives 0, and gone(0) would be true because /proc/0/stat does not exist.
    // Without this check the test would pass with no helper at all.
    ASSERT_GT(helper, 0);
    QElapsedTimer t;
    t.start();
    // A killed process does not vanish at once, so the state is polled for up to five seconds.
    while (!gone(helper) && t.elapsed() < 5000)
        QThread::msleep(20);
    EXPECT_TRUE(gone(helper)) << "a helper holding the output open outlived the run";
}

TEST_F(ClaudeCodeTest, OutputPastItsBoundEndsTheRun) {
    struct Case {
        const char* behaviour;
        std::string message;
    } cases[] = {
        // Only the end of standard error is kept; the start that said more is gone.
        {"stderr-flood", "Claude: warning: noise"},
        {"long-line", "Could not read Claude's reply."},
        {"long-line-then-answer", "Could not read Claude's reply."},
    };
    for (const auto& c : cases) {
        QElapsedTimer clock;
        clock.start();
        // The watchdog is set well above the 20 seconds allowed below, so a quick end can only
        // come from the output bound.
        const auto answer = ask(c.behaviour, nullptr, std::chrono::milliseconds(30'000));
        ASSERT_FALSE(answer.ok()) << c.behaviour;
        EXPECT_EQ(answer.error().message(), c.message) << c.behaviour;
        EXPECT_LT(clock.elapsed(), 20'000) << c.behaviour << ": the run was not ended at the bound";
    }
    EnvVar mode("FAKE_CLAUDE", "flood");
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(QCoro::waitFor(ClaudeCode::signedIn(std::chrono::milliseconds(30'000))), std::nullopt);
    EXPECT_LT(clock.elapsed(), 20'000) << "a status past any size must end the tool";
}

TEST_F(ClaudeCodeTest, SignInStateIsTheToolsBooleanOrNothing) {
    struct Case {
        const char* behaviour;
        std::optional<bool> expected;
    } cases[] = {
        {"signed-in", true}, {"signed-out", false}, {"string-flag", std::nullopt}, {"hang", std::nullopt}};
    for (const auto& c : cases) {
        EnvVar mode("FAKE_CLAUDE", c.behaviour);
        // Only the tool that never ends waits out the limit; the others get room to start
        // on a loaded machine.
        const std::chrono::milliseconds limit(std::string_view(c.behaviour) == "hang" ? 1000 : 20000);
        EXPECT_EQ(QCoro::waitFor(ClaudeCode::signedIn(limit)), c.expected) << c.behaviour;
    }
    ASSERT_TRUE(ClaudeCode::login());
    QElapsedTimer t;
    t.start();
    // The sign-in checks above ran the same tool, so an existing log proves nothing; the loop
    // waits for login's own arguments. The length of 10 is explicit because the text holds a zero
    // byte: 4 + 1 + 5.
    while (!readFile(log + ".args").startsWith(QByteArray("auth\0login", 10)) && t.elapsed() < 5000)
        QThread::msleep(10);
    EXPECT_EQ(readFile(log + ".args"), QByteArray("auth\0login\0", 11));

    QTemporaryDir empty;
    // With an empty PATH folder and an empty home there is no tool to start: the state is unknown,
    // and login reports why.
    EnvVar path("PATH", empty.path().toUtf8());
    EXPECT_EQ(QCoro::waitFor(ClaudeCode::signedIn()), std::nullopt);
    const Outcome none = ClaudeCode::login();
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error(), QStringLiteral("Claude Code was not found on this computer"));
}
