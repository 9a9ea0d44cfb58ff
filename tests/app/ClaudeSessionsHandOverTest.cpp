// Handing a selection to Claude Code: the script the terminal runs, run for real by sh
// with a fake terminal and a fake claude, over folders and texts that a shell would
// otherwise split, expand or take as options.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtCore/qtestsupport_core.h>

#include <gtest/gtest.h>

#include "ModelFakes.h"
#include "TestSupport.h"
#include "claude/HandOver.h"

namespace {

// ASSERT_TRUE leaves just this helper, so a failed open marks the test as failed while the caller
// carries on. The file is closed before it is made executable, so its whole text is on disk and no
// write handle is left open when a process runs it.
void writeExecutable(const QString& path, const QByteArray& text) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    f.close();
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// A missing or unreadable file reads as empty, which lets the waits below poll a file that the
// fake claude has not created yet.
QByteArray readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

// A terminal that runs what follows -e, and a claude that writes where it ran and its
// arguments, one per line, into $OUT.
struct FakeTools {
    // Holds both fakes and, through out, what they write. The folder is deleted with the struct,
    // so a FakeTools has to outlive the processes a test starts from it.
    QTemporaryDir bin;
    QString out;
    FakeTools() {
        out = bin.path() + "/out";
        // Exits with 3 unless the first argument is -e, then replaces itself with the rest. The
        // quoted "$@" keeps the argument boundaries, so any splitting seen later comes from the
        // code under test.
        writeExecutable(bin.path() + "/fake-terminal",
                        "#!/bin/sh\n[ \"$1\" = -e ] || exit 3\nshift\nexec \"$@\"\n");
        // The order matters: the folder goes to $OUT.pwd and the argument count to $OUT.n before
        // the prompt goes to $OUT, so a test that sees the prompt may read the other two. printf
        // '%s' adds no line break, which allows an exact comparison.
        writeExecutable(
            bin.path() + "/claude",
            "#!/bin/sh\npwd > \"$OUT.pwd\"; echo \"$#\" > \"$OUT.n\"; printf '%s' \"$1\" > \"$OUT\"\n");
    }
};

} // namespace

TEST(ClaudeSessionsHandOver, Quoting) {
    // A single quote cannot be escaped inside single quotes, so the string is closed, an escaped
    // quote is added and the string is opened again: it's becomes 'it'\''s'.
    EXPECT_EQ(HandOver::quoted(QStringLiteral("it's")), QStringLiteral("'it'\\''s'"));
    // The flag chooses the introduction: true asks for the cause of an error and a fix, false asks
    // for general help. The text follows after an empty line.
    EXPECT_EQ(HandOver::prompt(QStringLiteral("x"), true),
              QStringLiteral("Find the cause of this error in this project and fix it:\n\nx"));
    EXPECT_EQ(HandOver::prompt(QStringLiteral("x"), false), QStringLiteral("Help me with this:\n\nx"));
}

TEST(ClaudeSessionsHandOver, ScriptRunsBySh) {
    struct Case {
        const char* name;
        QString folder; // below the temporary root
        QString text;
    };
    // The texts show damage when they are mishandled: an expanded $(touch pwned) leaves a file
    // behind, unquoted double spaces shrink to one, and a text with a leading dash could be read
    // as options.
    const std::vector<Case> cases = {
        {"a quote", "it's here", "don't stop"},
        {"command substitution", "$(touch pwned)", "$(touch pwned) `touch pwned`"},
        {"spaces", "my project", "two  spaces"},
        {"a leading dash", "-rf", "-p --dangerously-skip-permissions"},
        {"a line break", "line\nbreak", "first\nsecond"},
    };
    for (const Case& c : cases) {
        FakeTools tools;
        QTemporaryDir root;
        const QString folder = root.path() + '/' + c.folder;
        ASSERT_TRUE(QDir().mkpath(folder)) << c.name;
        // The tool's path and the folder of the script and the prompt hold the same characters.
        const QString tool = root.path() + "/tool " + c.folder;
        // Passed to start() as the place for its script and prompt. Nothing else is put there, so
        // the folder must be empty again at the end.
        const QString priv = root.path() + "/private " + c.folder;
        ASSERT_TRUE(QDir().mkpath(tool) && QDir().mkpath(priv)) << c.name;
        // QFile::copy carries the permissions over, so the copy stays executable.
        ASSERT_TRUE(QFile::copy(tools.bin.path() + "/claude", tool + "/claude")) << c.name;
        // Both variables are set before start(), because the terminal and the fake claude take
        // their environment from this process.
        EnvVar terminal("TERMINAL", (tools.bin.path() + "/fake-terminal").toUtf8());
        EnvVar out("OUT", tools.out.toUtf8());
        const auto started = HandOver::start(c.text, false, folder, tool + "/claude", priv);
        ASSERT_TRUE(started) << c.name << ": " << (started ? QString() : started.error()).toStdString();
        // The shell creates $OUT empty before printf fills it, so the file's existence alone does
        // not mean that the prompt is there.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return QFile::exists(tools.out) && !readAll(tools.out).isEmpty(); }, 20000))
            << c.name;
        // The prompt is written last.
        QByteArray got;
        // The text is kept from the same read that satisfied the wait, so the checks below look at
        // what was seen here.
        ASSERT_TRUE(QTest::qWaitFor([&] { return (got = readAll(tools.out)).contains("Help me"); }, 20000));
        // The temporary root may be reached through a symbolic link, hence the canonical path. The
        // whole file is compared, so a line break inside the folder's name counts as well.
        EXPECT_EQ(QString::fromUtf8(readAll(tools.out + ".pwd")), QDir(folder).canonicalPath() + '\n')
            << c.name;
        // One argument means that the prompt was neither split at its spaces or line breaks nor
        // joined by another option.
        EXPECT_EQ(readAll(tools.out + ".n"), "1\n") << c.name;
        EXPECT_EQ(QString::fromUtf8(got), HandOver::prompt(c.text, false)) << c.name;
        // A relative touch writes to the current folder of the process that expands it, so both
        // the project folder and the root are looked at.
        EXPECT_FALSE(QFile::exists(folder + "/pwned")) << c.name;
        EXPECT_FALSE(QFile::exists(root.path() + "/pwned")) << c.name;
        // The script and the prompt removed themselves.
        EXPECT_TRUE(QTest::qWaitFor([&] { return QDir(priv).isEmpty(); }, 20000)) << c.name;
    }
}

// Both runs share one private folder and the second starts without waiting for the first. If they
// shared a prompt file too, one run could read or remove the other's text.
TEST(ClaudeSessionsHandOver, TwoQuickHandOversRunTheirOwnPrompts) {
    FakeTools tools;
    QTemporaryDir root, priv;
    EnvVar terminal("TERMINAL", (tools.bin.path() + "/fake-terminal").toUtf8());
    const QString outA = tools.bin.path() + "/a", outB = tools.bin.path() + "/b";
    {
        // OUT needs to hold its value just while start() runs: the child gets its own copy of the
        // environment, so the second run can be given another file.
        EnvVar out("OUT", outA.toUtf8());
        ASSERT_TRUE(HandOver::start("first", false, root.path(), tools.bin.path() + "/claude", priv.path()));
    }
    {
        EnvVar out("OUT", outB.toUtf8());
        ASSERT_TRUE(HandOver::start("second", false, root.path(), tools.bin.path() + "/claude", priv.path()));
    }
    // endsWith skips the introduction that prompt() puts in front of the text.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return readAll(outA).endsWith("first") && readAll(outB).endsWith("second"); }, 20000));
}

TEST(ClaudeSessionsHandOver, FailuresAreNotes) {
    FakeTools tools;
    // Only the fakes: no terminal of the machine is found instead.
    EnvVar claudePath("PATH", tools.bin.path().toUtf8());
    // The literal is split so that the E of ELF is not read as a further hex digit of \x7f. The
    // length 16 is 1 byte, 14 characters and the terminating zero.
    writeExecutable(tools.bin.path() + "/broken-terminal", QByteArray("\x7f"
                                                                      "ELF not really",
                                                                      16));
    ModelRig rig;
    const auto m = rig.make();
    struct Case {
        const char* name;
        QByteArray terminal;
        QString text;
        // Empty when just the beginning of the note is compared.
        QString note;
    };
    // The long text has kMaxPromptBytes characters by itself, so the introduction added by
    // prompt() takes the whole over that number.
    const std::vector<Case> cases = {
        {"a prompt over the argument limit", tools.bin.path().toUtf8() + "/fake-terminal",
         QString(HandOver::kMaxPromptBytes, 'x'),
         "Could not start Claude Code: the text is longer than a terminal can pass to it (128 KiB)."},
        {"no terminal at all", "/nonexistent/terminal-xyz", "hi",
         "Could not start Claude Code: no terminal was found (set TERMINAL, or install xterm)."},
        {"a terminal that does not start", tools.bin.path().toUtf8() + "/broken-terminal", "hi", ""},
    };
    for (const Case& c : cases) {
        EnvVar terminal("TERMINAL", c.terminal);
        m.bar().show(QStringLiteral("hi"), QPointF(100, 100));
        m.claudeSessions().sendToClaudeCode(c.text, false);
        ASSERT_TRUE(m.bar().state()) << c.name; // the bar stays, with the note
        // A missing note becomes an empty string, which fails either comparison below.
        const QString note = m.bar().state()->note.value_or(QString());
        if (c.note.isEmpty()) {
            EXPECT_TRUE(note.startsWith("Could not start Claude Code: the terminal"))
                << c.name << note.toStdString();
        } else {
            EXPECT_EQ(note, c.note) << c.name;
        }
    }
    // Without the tool.
    EnvVar noTool("PATH", "/nonexistent");
    // HOME points to a folder that does not exist, so a claude installed under the real home
    // folder cannot turn up in the search.
    EnvVar home("HOME", tools.bin.path().toUtf8() + "/nohome");
    m.bar().show(QStringLiteral("hi"), QPointF(100, 100));
    m.claudeSessions().sendToClaudeCode(QStringLiteral("hi"), true);
    EXPECT_EQ(m.bar().state()->note, QStringLiteral("Claude Code was not found on this computer."));
}

TEST(ClaudeSessionsHandOver, FolderOfTheFrontSession) {
    FakeTools tools;
    QTemporaryDir a, b;
    // The fakes come first, so claude resolves to the fake one; the system folders follow for the
    // programs the scripts need.
    EnvVar path("PATH", (tools.bin.path() + ":/usr/bin:/bin").toUtf8());
    EnvVar terminal("TERMINAL", (tools.bin.path() + "/fake-terminal").toUtf8());
    EnvVar out("OUT", tools.out.toUtf8());
    ModelRig rig;
    // Both applications count as running, as sessions of an application that quit are pruned on
    // the next event.
    rig.running = {1, 2};
    const auto m = rig.make();
    ClaudeHook::Event e;
    e.name = "Stop";
    e.project = "b";
    e.session = "b";
    e.cwd = b.path();
    e.appPID = 2;
    m.claudeSessions().handle(e);
    e.session = "a";
    e.cwd = a.path();
    e.appPID = 1;
    m.claudeSessions().handle(e); // newest first: a, then b
    // Process 2 hosts session b although a is the newest, so the folder has to come from the
    // application in front and not from the top of the table.
    rig.workspace.front = FrontApp{"konsole", 2};
    m.bar().show(QStringLiteral("boom"), QPointF(100, 100));
    m.claudeSessions().sendToClaudeCode(QStringLiteral("boom"), true);
    EXPECT_FALSE(m.bar().state()); // started: the bar hides
    QByteArray got;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (got = readAll(tools.out)).contains("boom"); }, 20000));
    // The folder of b, not of a, shows that the front application decided.
    EXPECT_EQ(readAll(tools.out + ".pwd"), QDir(b.path()).canonicalPath().toUtf8() + "\n");
    EXPECT_EQ(got, "Find the cause of this error in this project and fix it:\n\nboom");
}

// The sessions panel as the bar shows it: opened with its note when no session runs, and
// closed again.
TEST(ClaudeSessions, SessionsPanel) {
    ModelRig rig;
    const auto m = rig.make();
    m.bar().toggleSessions(); // no bar: nothing
    m.bar().show(QStringLiteral("hello"), QPointF(200, 200));
    m.bar().toggleSessions();
    ASSERT_TRUE(m.bar().state());
    EXPECT_EQ(m.bar().state()->open, BarState::Sub::sessions);
    EXPECT_EQ(m.bar().state()->note, QStringLiteral("No Claude Code sessions are running."));
    m.bar().toggleSessions();
    EXPECT_EQ(m.bar().state()->open, BarState::Sub::none);

    ClaudeHook::Event stop;
    stop.name = QStringLiteral("Stop");
    stop.session = QStringLiteral("a");
    // This session has no process number and still counts as running for the panel.
    m.claudeSessions().handle(stop);
    m.bar().toggleSessions();
    EXPECT_EQ(m.bar().state()->open, BarState::Sub::sessions);
    // With a session in the table the panel opens without a note, and the earlier one has not
    // lingered.
    EXPECT_FALSE(m.bar().state()->note);
}
