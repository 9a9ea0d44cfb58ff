// The hook mode: its pure pieces, the real executable against a test peer that plays the
// application on the hook socket, and the application's own hook server.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QtCore/qtestsupport_core.h>

#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "ai/Transcript.h"
#include "base/PrivateFolder.h"
#include "claude/ClaudeHook.h"
#include "claude/HookProtocol.h"
#include "claude/HookServer.h"
#include "services/SettingsStore.h"

using json = nlohmann::json;

namespace {

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

} // namespace

TEST(ClaudeHookDescribe, ToolCalls) {
    // Scoped: later tests in the same process must see the real home folder.
    EnvVar home("HOME", "/home/al");
    const std::string longCommand(700, 'x');
    struct Case {
        const char* name;
        json input;
        std::string expected;
    } cases[] = {
        {"command with description",
         {{"command", "  ls -la "}, {"description", "List files"}},
         "$ ls -la\n# List files"},
        {"long command is cut", {{"command", longCommand}}, "$ " + std::string(600, 'x') + "\u2026"},
        {"edit under home",
         {{"file_path", "/home/al/src/a.c"}, {"old_string", "a"}, {"new_string", "b"}},
         "~/src/a.c\n\u2212 a\n+ b"},
        {"home prefix of another folder stays", {{"file_path", "/home/alice/x"}}, "/home/alice/x"},
        {"home itself", {{"file_path", "/home/al"}}, "~"},
        {"home inside another path stays", {{"file_path", "/srv/home/al/x"}}, "/srv/home/al/x"},
        {"write counts lines",
         {{"file_path", "/tmp/n"}, {"content", "one\ntwo\n"}},
         "/tmp/n (3 lines)\none\ntwo"},
        {"multi edit", {{"file_path", "/tmp/n"}, {"edits", json::array({1, 2})}}, "/tmp/n (2 edits)"},
        {"url first", {{"query", "q"}, {"url", "https://a.example"}}, "https://a.example"},
        {"non-text key falls back to first text",
         {{"pattern", 3}, {"n", 1}, {"b", "first"}, {"c", "second"}},
         "first"},
        {"nothing", {{"n", 1}}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClaudeHook::describe("Any", c.input), c.expected) << c.name;
}

TEST(ClaudeHookEvent, InfoByEvent) {
    struct Case {
        const char* name;
        json input;
        nlohmann::json expected;
    } cases[] = {
        {"empty input is a notification",
         json::object(),
         {{"event", "Notification"},
          {"session", ""},
          {"title", "Claude needs you"},
          {"message", "Claude Code is waiting for you."}}},
        {"notification keeps an empty message",
         {{"hook_event_name", "Notification"}, {"message", ""}, {"session_id", "s1"}},
         {{"event", "Notification"}, {"session", "s1"}, {"title", "Claude needs you"}, {"message", ""}}},
        {"stop in a project",
         {{"hook_event_name", "Stop"}, {"cwd", "/work/shop/"}},
         {{"event", "Stop"},
          {"session", ""},
          {"cwd", "/work/shop/"},
          {"project", "shop"},
          {"title", "Claude finished in shop"},
          {"message", "Your task is done."}}},
        {"stop without folder",
         {{"hook_event_name", "Stop"}, {"transcript_path", "/nonexistent/t.jsonl"}},
         {{"event", "Stop"},
          {"session", ""},
          {"title", "Claude finished"},
          {"message", "Your task is done."}}},
        {"prompt submit posts only the basics",
         {{"hook_event_name", "UserPromptSubmit"}, {"session_id", 5}, {"cwd", "/a/b"}},
         {{"event", "UserPromptSubmit"}, {"session", ""}, {"cwd", "/a/b"}, {"project", "b"}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClaudeHook::eventInfo(c.input, std::nullopt), c.expected) << c.name;
    EXPECT_EQ(ClaudeHook::eventInfo(json::object(), 42)["pid"], 42);
}

TEST(ClaudeHookEvent, StopSummarisesTheTranscript) {
    const std::string path = BRISEL_FIXTURES "/turn-last.jsonl";
    const auto info =
        ClaudeHook::eventInfo({{"hook_event_name", "Stop"}, {"transcript_path", path}}, std::nullopt);
    const std::string expected = TurnSummary::from(*ClaudeHook::tail(path)).message();
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(info["message"], expected);
}

TEST(ClaudeHookDecision, Objects) {
    EXPECT_EQ(
        ClaudeHook::decisionObject("allow"),
        R"({"hookSpecificOutput":{"decision":{"behavior":"allow"},"hookEventName":"PermissionRequest"}})");
    EXPECT_EQ(ClaudeHook::decisionObject("always"), ClaudeHook::decisionObject("allow"));
    EXPECT_EQ(ClaudeHook::decisionObject("deny"),
              R"({"hookSpecificOutput":{"decision":{"behavior":"deny","message":"Denied from Brisel."},)"
              R"("hookEventName":"PermissionRequest"}})");
    EXPECT_FALSE(ClaudeHook::decisionObject("ask"));
    EXPECT_FALSE(ClaudeHook::decisionObject("bogus"));
}

TEST(ClaudeHookAllowRule, AppendsOnceAndKeepsOtherKeys) {
    QTemporaryDir dir;
    const QString file = dir.path() + "/.claude/settings.local.json";
    ClaudeHook::addAllowRule("Bash(ls:*)", dir.path().toStdString());
    ClaudeHook::addAllowRule("Bash(ls:*)", dir.path().toStdString());
    auto json = nlohmann::json::parse(readFile(file).toStdString());
    EXPECT_EQ(json["permissions"]["allow"], nlohmann::json::array({"Bash(ls:*)"}));
    EXPECT_TRUE(readFile(file).endsWith("}\n"));

    writeFile(file, R"({"model":"x","permissions":{"deny":["Read"],"allow":["A"]}})");
    ClaudeHook::addAllowRule("B", dir.path().toStdString());
    json = nlohmann::json::parse(readFile(file).toStdString());
    EXPECT_EQ(json["model"], "x");
    EXPECT_EQ(json["permissions"]["deny"], nlohmann::json::array({"Read"}));
    EXPECT_EQ(json["permissions"]["allow"], nlohmann::json::array({"A", "B"}));
}

TEST(ClaudeHookAllowRule, LeavesUnreadableFilesAlone) {
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(".claude");
    const QString file = dir.path() + "/.claude/settings.local.json";
    const QByteArray tooDeep = "{\"x\":" + QByteArray(100000, '[') + QByteArray(100000, ']') + "}";
    for (const QByteArray& bad : {QByteArray("{not json"), QByteArray("[1,2]"), tooDeep}) {
        writeFile(file, bad);
        ClaudeHook::addAllowRule("B", dir.path().toStdString());
        EXPECT_EQ(readFile(file), bad);
    }
}

TEST(ClaudeHookAllowRule, LeavesFilesThatAreNotRegularAlone) {
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(".claude");
    const std::string file = (dir.path() + "/.claude/settings.local.json").toStdString();
    // Reading a FIFO nobody writes would block the hook until Claude Code kills it.
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    ClaudeHook::addAllowRule("B", dir.path().toStdString());
    EXPECT_EQ(std::filesystem::status(file).type(), std::filesystem::file_type::fifo);
}

TEST(ClaudeHookAllowRule, RefusesAFolderWithANulByte) {
    QTemporaryDir dir;
    const QString victim = dir.path() + "/victim";
    writeFile(victim, "{}");
    ClaudeHook::addAllowRule("B", victim.toStdString() + std::string(1, '\0') + "/x");
    EXPECT_EQ(readFile(victim), "{}");
}

TEST(ClaudeHookAllowRule, DoesNotWriteThroughALinkAtTheTemporaryName) {
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(".claude");
    const QString victim = dir.path() + "/victim";
    writeFile(victim, "keep");
    ASSERT_TRUE(QFile::link(victim, dir.path() + "/.claude/.settings.local.json.brisel-" +
                                        QString::number(::getpid())));
    ClaudeHook::addAllowRule("B", dir.path().toStdString());
    EXPECT_EQ(readFile(victim), "keep");
    EXPECT_EQ(
        nlohmann::json::parse(
            readFile(dir.path() + "/.claude/settings.local.json").toStdString())["permissions"]["allow"],
        nlohmann::json::array({"B"}));
}

TEST(ClaudeHookAllowRule, WritesAtTheLinkTarget) {
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(".claude");
    const QString target = dir.path() + "/real.json";
    writeFile(target, "{}");
    ASSERT_TRUE(QFile::link(target, dir.path() + "/.claude/settings.local.json"));
    ClaudeHook::addAllowRule("B", dir.path().toStdString());
    EXPECT_TRUE(QFileInfo(dir.path() + "/.claude/settings.local.json").isSymLink());
    EXPECT_EQ(nlohmann::json::parse(readFile(target).toStdString())["permissions"]["allow"],
              nlohmann::json::array({"B"}));
}

TEST(ClaudeHookAllowRule, NeverWritesOutsideTheProject) {
    // A repository can ship links that lead anywhere the user may write.
    struct Case {
        const char* name;
        std::function<void(const QString& project, const QString& outside)> plant;
    } cases[] = {
        {"file links to an outside settings file",
         [](const QString& project, const QString& outside) {
             QDir(project).mkpath(".claude");
             QFile::link(outside + "/settings.json", project + "/.claude/settings.local.json");
         }},
        {"file links to a link inside that leads out",
         [](const QString& project, const QString& outside) {
             QDir(project).mkpath(".claude");
             QFile::link(outside + "/settings.json", project + "/inner.json");
             QFile::link(project + "/inner.json", project + "/.claude/settings.local.json");
         }},
        {"dangling link names a new outside file",
         [](const QString& project, const QString& outside) {
             QDir(project).mkpath(".claude");
             QFile::link(outside + "/new.json", project + "/.claude/settings.local.json");
         }},
        {"folder links outside",
         [](const QString& project, const QString& outside) { QFile::link(outside, project + "/.claude"); }},
    };
    for (const auto& c : cases) {
        QTemporaryDir root;
        const QString project = root.path() + "/project", outside = root.path() + "/outside";
        QDir(root.path()).mkpath("project");
        QDir(root.path()).mkpath("outside");
        const QByteArray original = R"({"model":"x","env":{"B":"1","A":"2"}})";
        writeFile(outside + "/settings.json", original);
        ::chmod((outside + "/settings.json").toLocal8Bit().constData(), 0600);
        c.plant(project, outside);
        ClaudeHook::addAllowRule("Bash(ls:*)", project.toStdString());
        EXPECT_EQ(readFile(outside + "/settings.json"), original) << c.name;
        EXPECT_EQ(QFileInfo(outside + "/settings.json").permissions(),
                  QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser)
            << c.name;
        EXPECT_EQ(QDir(outside).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{"settings.json"})
            << c.name;
    }
}

TEST(ClaudeHookAllowRule, KeepsTheFileMode) {
    for (const mode_t mode : {0600, 0640, 0664}) {
        QTemporaryDir dir;
        QDir(dir.path()).mkpath(".claude");
        // Directly and through a link that stays inside the project.
        const QString direct = dir.path() + "/.claude/settings.local.json";
        const QString target = dir.path() + "/real.json";
        for (const QString& file : {direct, target}) {
            writeFile(file, "{}");
            ASSERT_EQ(::chmod(file.toLocal8Bit().constData(), mode), 0);
        }
        const auto modeOf = [](const QString& file) {
            struct stat st {};
            ::stat(file.toLocal8Bit().constData(), &st);
            return st.st_mode & 07777;
        };
        ClaudeHook::addAllowRule("B", dir.path().toStdString());
        EXPECT_EQ(modeOf(direct), mode);
        EXPECT_EQ(nlohmann::json::parse(readFile(direct).toStdString())["permissions"]["allow"],
                  nlohmann::json::array({"B"}));
        QFile::remove(direct);
        ASSERT_TRUE(QFile::link(target, direct));
        ClaudeHook::addAllowRule("B", dir.path().toStdString());
        EXPECT_EQ(modeOf(target), mode);
        EXPECT_EQ(nlohmann::json::parse(readFile(target).toStdString())["permissions"]["allow"],
                  nlohmann::json::array({"B"}));
    }
}

TEST(ClaudeHookForwarded, CutsLongTextsOnACharacterBoundary) {
    for (const std::string& unit : {std::string("a"), std::string("\xC3\xA9"), std::string("\xE2\x82\xAC"),
                                    std::string("\xF0\x9F\x98\x80")}) {
        std::string longText;
        while (longText.size() < 3 * ClaudeHook::kForwardBytes)
            longText += unit;
        const json sent = ClaudeHook::forwarded({{"message", longText}, {"title", "short"}, {"pid", 7}});
        const std::string message = sent["message"].get<std::string>();
        EXPECT_LE(message.size(), ClaudeHook::kForwardBytes);
        EXPECT_TRUE(message.ends_with("\u2026"));
        EXPECT_EQ(QString::fromUtf8(message.data(), qsizetype(message.size())).toUtf8().toStdString(),
                  message);
        EXPECT_TRUE(longText.starts_with(message.substr(0, message.size() - std::string("\u2026").size())));
        EXPECT_EQ(sent["title"], "short");
        EXPECT_EQ(sent["pid"], 7);
    }
}

TEST(ClaudeHookTail, ReadsTheLast512KiB) {
    QTemporaryDir dir;
    const QString small = dir.path() + "/small", big = dir.path() + "/big";
    writeFile(small, "a\xFF"
                     "b");
    EXPECT_EQ(ClaudeHook::tail(small.toStdString()), "a\xEF\xBF\xBD"
                                                     "b");
    QByteArray bytes(600000, 'x');
    bytes[600000 - 524288] = 'S';
    bytes[600000 - 524288 - 1] = 'E';
    writeFile(big, bytes);
    const auto t = ClaudeHook::tail(big.toStdString());
    ASSERT_TRUE(t);
    EXPECT_EQ(t->size(), 524288u);
    EXPECT_EQ(t->front(), 'S');
    EXPECT_FALSE(ClaudeHook::tail((dir.path() + "/missing").toStdString()));
}

// ---- The real executable against a test peer on the hook socket ----

namespace {

// Plays the running application on the hook socket of `runtime`/brisel: records each frame
// the hook sends and answers it as the application does. The hook runs as this test program,
// so it takes this process for its own program.
class Peer : public QObject {
    Q_OBJECT
  public:
    explicit Peer(const QString& runtime) {
        const QString folder = runtime + "/brisel";
        QDir().mkpath(folder);
        QFile::setPermissions(folder,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QLocalServer::removeServer(folder + "/hook.socket");
        server_.listen(folder + "/hook.socket");
        QObject::connect(&server_, &QLocalServer::newConnection, this, [this] {
            while (QLocalSocket* s = server_.nextPendingConnection()) {
                QObject::connect(s, &QLocalSocket::readyRead, this, [this, s] { read(s); });
                read(s);
            }
        });
    }
    ~Peer() override { leave(); }

    // Sends each behaviour as a line of its own, in one write, and hangs up.
    void answer(const QString& request, const QStringList& behaviors) {
        QLocalSocket* s = waiting_.take(request);
        if (!s) return;
        QByteArray lines;
        for (const QString& b : behaviors)
            lines += QJsonDocument(QJsonObject{{"behavior", b}}).toJson(QJsonDocument::Compact) + '\n';
        s->write(lines);
        s->flush();
        s->disconnectFromServer();
    }
    void answer(const QString& request, const QString& behavior) { answer(request, QStringList{behavior}); }
    // Quits: every connection ends.
    void leave() {
        server_.close();
        for (QLocalSocket* s : waiting_)
            s->abort();
        waiting_.clear();
    }

    QList<QPair<QString, QVariantMap>> received;
    std::function<void(const QVariantMap&)> onRequest;

  private:
    void read(QLocalSocket* s) {
        if (!s->canReadLine()) return;
        const QJsonObject frame = QJsonDocument::fromJson(s->readLine()).object();
        const QVariantMap info = frame["info"].toObject().toVariantMap();
        received.append({frame["name"].toString(), info});
        s->write("{\"taken\":true}\n");
        s->flush();
        if (info.contains("request")) {
            waiting_.insert(info["request"].toString(), s);
            if (onRequest) onRequest(info);
        } else {
            s->disconnectFromServer();
        }
    }
    QLocalServer server_;
    QMap<QString, QLocalSocket*> waiting_;
};

struct HookRun {
    int exitCode = -1;
    QByteArray out, err;
    qint64 ms = 0;
};

class HookRunTest : public ::testing::Test {
  protected:
    // `inputFile` replaces `input` as standard input; `shell` runs the hook inside a shell
    // command where "$0" names the executable.
    // The hook runs as this test program, which also plays the application: the hook only
    // trusts a server that runs its own program. `program` names another.
    HookRun runHook(const QByteArray& input, int waitMs = 0, const QMap<QString, QString>& extraEnv = {},
                    const QString& inputFile = {}, const QString& shell = {},
                    const QString& program = QCoreApplication::applicationFilePath()) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", runtime_.path());
        env.insert("BRISEL_CONFIG_DIR", config_.path());
        env.insert("HOME", config_.path());
        env.remove("DISPLAY");
        env.remove("APPIMAGE");
        if (waitMs) env.insert("BRISEL_HOOK_WAIT_MS", QString::number(waitMs));
        for (auto it = extraEnv.begin(); it != extraEnv.end(); ++it)
            env.insert(it.key(), it.value());
        p.setProcessEnvironment(env);
        // A relative or empty project folder must not land here.
        p.setWorkingDirectory(config_.path());
        if (!inputFile.isEmpty()) p.setStandardInputFile(inputFile);
        QElapsedTimer clock;
        clock.start();
        if (shell.isEmpty())
            p.start(program, {"--hook"});
        else
            p.start("sh", {"-c", shell, program});
        if (inputFile.isEmpty()) p.write(input);
        if (!keepInputOpen_) p.closeWriteChannel();
        QEventLoop loop;
        QObject::connect(&p, &QProcess::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(15000, &loop, &QEventLoop::quit);
        if (p.state() != QProcess::NotRunning) loop.exec();
        HookRun r;
        r.ms = clock.elapsed();
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished();
            return r;
        }
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = p.readAllStandardOutput();
        r.err = p.readAllStandardError();
        return r;
    }

    static QByteArray permission(const QString& cwd) {
        return QString(R"({"hook_event_name":"PermissionRequest","session_id":"s","cwd":"%1",)"
                       R"("tool_name":"Bash","tool_input":{"command":"ls"}})")
            .arg(cwd)
            .toUtf8();
    }

    QTemporaryDir runtime_;
    QTemporaryDir config_;
    // Standard input stays open after the input, as a writer that never finishes leaves it.
    bool keepInputOpen_ = false;
};

} // namespace

TEST_F(HookRunTest, EventsReachTheApplicationBeforeExit) {
    Peer app(runtime_.path());
    struct Case {
        const char* name;
        QByteArray input;
        QVariantMap expected;
    } cases[] = {
        {"session end",
         R"({"hook_event_name":"SessionEnd","session_id":"abc","cwd":"/p/shop"})",
         {{"event", "SessionEnd"}, {"session", "abc"}, {"cwd", "/p/shop"}, {"project", "shop"}}},
        {"a notification",
         R"({"hook_event_name":"Notification","session_id":"abc"})",
         {{"event", "Notification"},
          {"session", "abc"},
          {"title", "Claude needs you"},
          {"message", "Claude Code is waiting for you."}}},
    };
    for (const auto& c : cases) {
        app.received.clear();
        const HookRun r = runHook(c.input);
        EXPECT_EQ(r.exitCode, 0) << c.name;
        EXPECT_TRUE(r.out.isEmpty()) << c.name;
        EXPECT_TRUE(r.err.isEmpty()) << c.name << ": " << r.err.toStdString();
        ASSERT_EQ(app.received.size(), 1) << c.name;
        EXPECT_EQ(app.received[0].first, HookProtocol::kHookNotification);
        EXPECT_EQ(app.received[0].second, c.expected) << c.name;
    }
}

TEST_F(HookRunTest, StaysSilentWhenTheDisplayRefusesIt) {
    // An X server that wants a cookie the hook does not have: Xlib reports the refusal on
    // standard error, which Claude Code would show.
    QTemporaryDir dir;
    const QString auth = dir.path() + "/server-auth";
    QByteArray entry("\xFF\xFF\x00\x00\x00\x00\x00\x12MIT-MAGIC-COOKIE-1\x00\x10", 28);
    entry += QByteArray(16, '\x5A');
    writeFile(auth, entry);
    writeFile(dir.path() + "/client-auth", "");
    QProcess x;
    x.start("Xvfb", {"-displayfd", "1", "-auth", auth, "-nolisten", "tcp"});
    if (!x.waitForStarted(5000) || !x.waitForReadyRead(5000)) GTEST_SKIP() << "no Xvfb to refuse the hook";
    const QString display = ":" + QString::fromUtf8(x.readLine()).trimmed();
    Peer app(runtime_.path());
    const HookRun r = runHook(R"({"hook_event_name":"SessionEnd"})", 0,
                              {{"DISPLAY", display}, {"XAUTHORITY", dir.path() + "/client-auth"}});
    x.terminate();
    x.waitForFinished(3000);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    EXPECT_EQ(app.received.size(), 1);
}

TEST_F(HookRunTest, PermissionAnswers) {
    Peer app(runtime_.path());
    QTemporaryDir project;
    const QByteArray allowOut =
        R"({"hookSpecificOutput":{"decision":{"behavior":"allow"},"hookEventName":"PermissionRequest"}})";
    struct Case {
        const char* behavior;
        QByteArray out;
        bool ruleAdded;
    } cases[] = {
        {"allow", allowOut, false},
        {"always", allowOut, true},
        {"deny",
         R"({"hookSpecificOutput":{"decision":{"behavior":"deny","message":"Denied from Brisel."},)"
         R"("hookEventName":"PermissionRequest"}})",
         false},
        {"ask", "", false},
    };
    for (const auto& c : cases) {
        QFile::remove(project.path() + "/.claude/settings.local.json");
        app.received.clear();
        QVariantMap seen;
        app.onRequest = [&](const QVariantMap& info) {
            seen = info;
            // Answer late, after the hook has started waiting.
            QTimer::singleShot(300, [&app, request = info["request"].toString(), b = QString(c.behavior)] {
                app.answer(request, b);
            });
        };
        const HookRun r = runHook(permission(project.path()));
        EXPECT_EQ(r.exitCode, 0) << c.behavior;
        EXPECT_EQ(r.out, c.out) << c.behavior;
        EXPECT_TRUE(r.err.isEmpty()) << c.behavior;
        EXPECT_LT(r.ms, 5000) << c.behavior;
        EXPECT_EQ(seen["title"], "Claude wants to use Bash");
        EXPECT_EQ(seen["message"], "$ ls");
        EXPECT_EQ(seen["request"].toString().size(), 36);
        EXPECT_EQ(QFile::exists(project.path() + "/.claude/settings.local.json"), c.ruleAdded) << c.behavior;
    }
}

// A server that runs another program is no application: it gets no events, and Claude Code
// asks in its terminal. The same server is the application to a hook of its own program.
TEST_F(HookRunTest, AServerOfAnotherProgramIsNoApplication) {
    Peer other(runtime_.path());
    QTemporaryDir project;
    other.onRequest = [&](const QVariantMap& info) { other.answer(info["request"].toString(), "allow"); };
    const HookRun r = runHook(permission(project.path()), 0, {}, {}, {}, QStringLiteral(BRISEL_EXE));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    const HookRun event = runHook(R"({"hook_event_name":"SessionEnd","session_id":"s"})", 0, {}, {}, {},
                                  QStringLiteral(BRISEL_EXE));
    EXPECT_EQ(event.exitCode, 0);
    EXPECT_TRUE(other.received.isEmpty()) << "no event goes to another program";
    const HookRun trusted = runHook(permission(project.path()));
    EXPECT_TRUE(trusted.out.contains("\"allow\"")) << trusted.out.toStdString();
}

// The socket is looked for only in a runtime folder that is this user's alone.
TEST_F(HookRunTest, AFolderOthersCouldEnterIsNotLookedIn) {
    Peer app(runtime_.path());
    app.onRequest = [&](const QVariantMap& info) { app.answer(info["request"].toString(), "allow"); };
    QTemporaryDir project, elsewhere;
    const QString folder = runtime_.path() + "/brisel";
    const auto openTo = [&](QFileDevice::Permissions extra) {
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner | extra);
    };
    ASSERT_TRUE(QFile::link(folder, elsewhere.path() + "/brisel"));
    struct Case {
        const char* name;
        QFileDevice::Permissions extra;
        QString runtime;
        bool trusted;
    } cases[] = {
        {"the folder open to its group", QFileDevice::ExeGroup | QFileDevice::ReadGroup, runtime_.path(),
         false},
        {"the folder open to all", QFileDevice::ExeOther, runtime_.path(), false},
        {"the folder a link to ours", {}, elsewhere.path(), false},
        {"a relative runtime folder", {}, QStringLiteral("relative"), false},
        {"the folder ours alone", {}, runtime_.path(), true},
    };
    for (const Case& c : cases) {
        openTo(c.extra);
        app.received.clear();
        const HookRun r = runHook(permission(project.path()), 0, {{"XDG_RUNTIME_DIR", c.runtime}});
        EXPECT_EQ(r.exitCode, 0) << c.name;
        EXPECT_EQ(r.out.contains("\"allow\""), c.trusted) << c.name << ": " << r.out.toStdString();
        EXPECT_EQ(app.received.isEmpty(), !c.trusted) << c.name;
    }
}

TEST_F(HookRunTest, NoAnswerMeansNoOutput) {
    QTemporaryDir project;
    {
        // Nobody serves the socket: at once, nothing printed.
        const HookRun r = runHook(permission(project.path()));
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_LT(r.ms, 2000);
    }
    Peer app(runtime_.path());
    {
        // The deadline passes.
        const HookRun r = runHook(permission(project.path()), 500);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_GE(r.ms, 500);
        EXPECT_EQ(app.received.size(), 1);
    }
    {
        // The application quits while the request waits: its connection ends, and the hook
        // with it, without waiting for any check.
        QElapsedTimer sinceLeft;
        app.onRequest = [&](const QVariantMap&) {
            QTimer::singleShot(100, [&] {
                sinceLeft.start();
                app.leave();
            });
        };
        const HookRun r = runHook(permission(project.path()));
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_TRUE(r.out.isEmpty());
        ASSERT_TRUE(sinceLeft.isValid());
        EXPECT_LT(sinceLeft.elapsed(), 1500);
    }
}

TEST_F(HookRunTest, AServerThatNeverAnswersDoesNotHoldTheHook) {
    // Takes the connection and the frame, and then says nothing.
    const QString folder = runtime_.path() + "/brisel";
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QLocalServer silent;
    ASSERT_TRUE(silent.listen(folder + "/hook.socket"));
    QList<QLocalSocket*> kept;
    QObject::connect(&silent, &QLocalServer::newConnection,
                     [&] { kept.append(silent.nextPendingConnection()); });
    QTemporaryDir project;
    for (const QByteArray& input :
         {QByteArray(R"({"hook_event_name":"Notification","message":"m"})"), permission(project.path())}) {
        const HookRun r = runHook(input, 1000);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_TRUE(r.err.isEmpty());
        EXPECT_LT(r.ms, 5000);
    }
}

TEST_F(HookRunTest, UnboundedInputsEndTheHook) {
    Peer app(runtime_.path());
    QTemporaryDir dir;
    const QString fifo = dir.path() + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    QByteArray manyKeys = R"({"hook_event_name":"Notification","message":"m")";
    for (int i = 0; i < 60000; ++i)
        manyKeys += ",\"k" + QByteArray::number(i) + "\":0";
    manyKeys += "}";
    const auto stop = [](const QString& transcript) {
        return R"({"hook_event_name":"Stop","transcript_path":")" + transcript.toUtf8() + "\"}";
    };
    struct Case {
        const char* name;
        QByteArray input;
        QString inputFile;
        QString message; // empty: nothing reaches the application
    } cases[] = {
        {"standard input that never ends", {}, "/dev/zero", {}},
        {"an event past the cap", QByteArray(int(ClaudeHook::kInputCap), ' ') + "{}", {}, {}},
        {"an event with 60,000 keys", manyKeys, {}, "m"},
        {"a transcript that is a kernel log", stop("/proc/kmsg"), {}, "Your task is done."},
        {"a transcript that is a FIFO", stop(fifo), {}, "Your task is done."},
        {"a transcript that never ends", stop("/dev/zero"), {}, "Your task is done."},
        {"a transcript that is a folder", stop(dir.path()), {}, "Your task is done."},
    };
    for (const auto& c : cases) {
        app.received.clear();
        const HookRun r = runHook(c.input, 0, {}, c.inputFile);
        EXPECT_EQ(r.exitCode, 0) << c.name;
        EXPECT_TRUE(r.out.isEmpty()) << c.name;
        if (c.message.isEmpty()) {
            EXPECT_TRUE(app.received.isEmpty()) << c.name;
        } else {
            ASSERT_EQ(app.received.size(), 1) << c.name;
            EXPECT_EQ(app.received[0].second["message"], c.message) << c.name;
        }
    }
}

TEST_F(HookRunTest, ForwardedTextsFitACard) {
    Peer app(runtime_.path());
    app.onRequest = [&](const QVariantMap& info) { app.answer(info["request"].toString(), "ask"); };
    const QByteArray huge(200000, 'x');
    const QByteArray accented = QString(100000, QChar(0xE9)).toUtf8();
    const QByteArray cases[] = {
        R"({"hook_event_name":"Notification","message":")" + accented + R"(","cwd":"/p/)" + huge + "\"}",
        R"({"hook_event_name":"Stop","cwd":"/p/)" + accented + "\"}",
        R"({"hook_event_name":"PermissionRequest","cwd":"/p/)" + huge +
            R"(","tool_name":"Bash","tool_input":{"command":")" + accented + "\"}}",
    };
    for (const auto& input : cases) {
        app.received.clear();
        const HookRun r = runHook(input);
        EXPECT_EQ(r.exitCode, 0);
        ASSERT_EQ(app.received.size(), 1);
        for (auto it = app.received[0].second.begin(); it != app.received[0].second.end(); ++it) {
            const QByteArray text = it.value().toString().toUtf8();
            EXPECT_LE(text.size(), qsizetype(ClaudeHook::kForwardBytes)) << it.key().toStdString();
            EXPECT_FALSE(it.value().toString().contains(QChar::ReplacementCharacter))
                << it.key().toStdString();
        }
    }
}

TEST_F(HookRunTest, AClosedReaderEndsTheHookWithStatusZero) {
    Peer app(runtime_.path());
    QTemporaryDir project;
    app.onRequest = [&](const QVariantMap& info) {
        QTimer::singleShot(300,
                           [&app, request = info["request"].toString()] { app.answer(request, "allow"); });
    };
    // The reader is gone before the decision is written.
    const HookRun r =
        runHook(permission(project.path()), 0, {}, {}, R"({ "$0" --hook; echo "status $?" >&2; } | true)");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err.trimmed(), "status 0");
}

TEST_F(HookRunTest, TheFirstOfTwoAnswersCounts) {
    Peer app(runtime_.path());
    QTemporaryDir project;
    app.onRequest = [&](const QVariantMap& info) {
        // Sent together, so the hook takes both in one read.
        app.answer(info["request"].toString(), QStringList{"deny", "allow"});
    };
    const HookRun r = runHook(permission(project.path()));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out.contains("\"deny\"")) << r.out.toStdString();
}

TEST_F(HookRunTest, AlwaysWithoutAProjectFolderWritesNothing) {
    Peer app(runtime_.path());
    app.onRequest = [&](const QVariantMap& info) { app.answer(info["request"].toString(), "always"); };
    for (const QString& cwd : {QString(), QString("relative")}) {
        const HookRun r = runHook(permission(cwd));
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_TRUE(r.out.contains("\"allow\"")) << r.out.toStdString();
        EXPECT_FALSE(QFileInfo::exists(config_.path() + "/.claude")) << cwd.toStdString();
        EXPECT_FALSE(QFileInfo::exists(config_.path() + "/relative")) << cwd.toStdString();
    }
}

TEST_F(HookRunTest, ApproveFromAlertOffAsksNobody) {
    Peer app(runtime_.path());
    SettingsStore(config_.path()).setBool("approveFromAlert", false);
    QTemporaryDir project;
    const HookRun r = runHook(permission(project.path()));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out.isEmpty());
    QCoreApplication::processEvents();
    EXPECT_TRUE(app.received.isEmpty());
}

TEST_F(HookRunTest, AsksTheDisplayOnlyWhenAnApplicationTakesTheEvent) {
    // A display on a TCP port that hangs up at once: each connection the hook makes shows.
    QTcpServer display;
    int number = 0;
    for (int n = 150; n < 250 && !number; ++n)
        if (display.listen(QHostAddress::LocalHost, quint16(6000 + n))) number = n;
    if (!number) GTEST_SKIP() << "no free port for a display";
    int connections = 0;
    QObject::connect(&display, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* s = display.nextPendingConnection()) {
            ++connections;
            s->abort();
            s->deleteLater();
        }
    });
    const QMap<QString, QString> env{{"DISPLAY", QStringLiteral("127.0.0.1:%1").arg(number)}};
    const QByteArray event = R"({"hook_event_name":"Notification","message":"m"})";

    const HookRun alone = runHook(event, 0, env);
    QCoreApplication::processEvents();
    EXPECT_EQ(alone.exitCode, 0);
    EXPECT_EQ(connections, 0) << "with nobody serving the socket to take the event";

    Peer app(runtime_.path());
    const HookRun taken = runHook(event, 0, env);
    QCoreApplication::processEvents();
    EXPECT_EQ(taken.exitCode, 0);
    EXPECT_EQ(app.received.size(), 1);
    EXPECT_GE(connections, 1) << "the application's event names its host window's process";
}

#include "ClaudeHookTest.moc"

TEST_F(HookRunTest, InputThatIsNoneOfTheFiveEventsMakesNoCard) {
    Peer app(runtime_.path());
    const QByteArray cases[] = {
        "",
        "garbage",
        "[1, 2]",
        "{}",
        R"({"session_id":"abc"})",
        R"({"hook_event_name":"PreToolUse"})",
        R"({"hook_event_name":7})",
        R"({"hook_event_name":"notification"})",
        R"({"hook_event_name":"Notification")",
        R"({"hook_event_name":"PermissionRequest","tool_input":)" + QByteArray(100000, '[') +
            QByteArray(100000, ']') + "}",
    };
    for (const QByteArray& input : cases) {
        SCOPED_TRACE(input.left(60).toStdString());
        app.received.clear();
        const HookRun r = runHook(input);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_TRUE(app.received.isEmpty());
    }
}

TEST_F(HookRunTest, StandardInputThatNeverEndsEndsTheHookWellBeforeClaudeCodeWould) {
    Peer app(runtime_.path());
    keepInputOpen_ = true;
    struct Case {
        const char* name;
        QByteArray input;
        bool card;
    } cases[] = {
        {"nothing written", "", false},
        {"half an event", R"({"hook_event_name":"Notifica)", false},
        {"a whole event", R"({"hook_event_name":"Notification","message":"m"})", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app.received.clear();
        const HookRun r = runHook(c.input);
        EXPECT_EQ(r.exitCode, 0); // -1: still running when the test gave up
        // Claude Code's own limit for these hooks is 10 s.
        EXPECT_LT(r.ms, 10000);
        EXPECT_EQ(app.received.size(), c.card ? 1 : 0);
    }
}

// ---- The application's hook server ----

namespace {

// The application's server on the socket of `runtime`/brisel, recording what it hands on.
struct Served {
    explicit Served(const QString& runtime) : folder(runtime + "/brisel") {
        EXPECT_TRUE(PrivateFolder::claim(folder));
        server = std::make_unique<HookServer>();
        server->setFolder(folder);
        const Outcome serving = server->serve([this](const ClaudeHook::Event& e) { events.push_back(e); },
                                              [this](const QString& r) { gone << r; });
        EXPECT_TRUE(serving) << (serving ? QString() : serving.error()).toStdString();
    }
    QString socket() const { return folder + "/hook.socket"; }
    QString folder;
    std::unique_ptr<HookServer> server;
    std::vector<ClaudeHook::Event> events;
    QStringList gone;
};

// A client of the socket: a hook, or a peer that misbehaves.
struct Client {
    explicit Client(const QString& path) {
        QObject::connect(&socket, &QLocalSocket::readyRead, [this] { got += socket.readAll(); });
        QObject::connect(&socket, &QLocalSocket::disconnected, [this] {
            got += socket.readAll();
            ended = true;
        });
        socket.connectToServer(path);
    }
    void send(const QByteArray& bytes) {
        socket.write(bytes);
        socket.flush();
    }
    bool waitEnded(int ms = 5000) {
        return QTest::qWaitFor([&] { return ended; }, ms);
    }
    QLocalSocket socket;
    QByteArray got;
    bool ended = false;
};

QByteArray frame(const QVariantMap& info, const QString& name = QStringLiteral("app.brisel.claude-hook")) {
    return QJsonDocument(QJsonObject{{"name", name}, {"info", QJsonObject::fromVariantMap(info)}})
               .toJson(QJsonDocument::Compact) +
           '\n';
}

QVariantMap request(const QString& id) {
    return {{"event", "PermissionRequest"},
            {"session", "s"},
            {"title", "Claude wants to use Bash"},
            {"message", "$ ls"},
            {"request", id},
            {"pid", 4242}};
}

const QByteArray kTakenLine = "{\"taken\":true}\n";

} // namespace

// Each misbehaving connection is hung up on without an event, while a hook beside it is served.
TEST(HookServer, AFrameOutsideTheBoundsCostsOnlyItsConnection) {
    QTemporaryDir runtime;
    Served served(runtime.path());
    const QVariantMap notice{{"event", "Notification"}, {"title", "Claude needs you"}, {"message", "m"}};
    QVariantMap big = notice;
    big["message"] = QString(int(HookProtocol::kMostFrameBytes), 'x');
    struct Case {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"past the bound without a line feed", QByteArray(int(HookProtocol::kMostFrameBytes) + 100, 'x')},
        {"a whole frame past the bound", frame(big)},
        {"not JSON", "garbage\n"},
        {"another notification's name", frame(notice, "app.brisel.claude-decision")},
        {"no user information", R"({"name":"app.brisel.claude-hook"})"
                                "\n"},
        {"silent past its deadline", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        served.events.clear();
        Client bad(served.socket());
        bad.send(c.bytes);
        Client hook(served.socket());
        hook.send(frame(notice));
        EXPECT_TRUE(hook.waitEnded());
        EXPECT_EQ(hook.got, kTakenLine);
        EXPECT_TRUE(bad.waitEnded(int(HookServer::kFrameDeadline.count()) + 5000));
        EXPECT_TRUE(bad.got.isEmpty()) << bad.got.left(80).toStdString();
        QCoreApplication::processEvents();
        ASSERT_EQ(served.events.size(), 1u);
        EXPECT_EQ(served.events[0].alert->message, "m");
    }
}

// Two hooks that bring the same request identifier each get their own request: the first
// answer goes to its own connection, and a second answer to it goes nowhere.
TEST(HookServer, TheFirstAnswerGoesToItsOwnConnection) {
    QTemporaryDir runtime;
    Served served(runtime.path());
    Client first(served.socket()), second(served.socket());
    first.send(frame(request("same")));
    second.send(frame(request("same")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return served.events.size() == 2; }, 5000));
    const QString one = *served.events[0].alert->requestID;
    const QString two = *served.events[1].alert->requestID;
    EXPECT_NE(one, two);
    EXPECT_EQ(served.events[0].appPID, 4242);
    served.server->answer(one, "deny");
    served.server->answer(one, "allow");
    EXPECT_TRUE(first.waitEnded());
    EXPECT_EQ(first.got, kTakenLine + "{\"behavior\":\"deny\"}\n");
    EXPECT_FALSE(second.ended);
    served.server->answer(two, "always");
    EXPECT_TRUE(second.waitEnded());
    EXPECT_EQ(second.got, kTakenLine + "{\"behavior\":\"always\"}\n");
    EXPECT_TRUE(served.gone.isEmpty());
}

TEST(HookServer, AHookThatGoesTakesItsRequestAlong) {
    QTemporaryDir runtime;
    Served served(runtime.path());
    auto hook = std::make_unique<Client>(served.socket());
    hook->send(frame(request("r")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return served.events.size() == 1; }, 5000));
    hook.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !served.gone.isEmpty(); }, 5000));
    EXPECT_EQ(served.gone, QStringList{*served.events[0].alert->requestID});
}

// The application going ends every waiting hook's connection: that is how a hook learns it.
TEST(HookServer, TheApplicationGoingEndsTheWaitingHooks) {
    QTemporaryDir runtime;
    Served served(runtime.path());
    Client hook(served.socket());
    hook.send(frame(request("r")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return served.events.size() == 1; }, 5000));
    served.server.reset();
    EXPECT_TRUE(hook.waitEnded());
    EXPECT_EQ(hook.got, kTakenLine);
    EXPECT_FALSE(QFileInfo::exists(served.socket()));
}

// A cleaner of old files removes the socket: it is back within a few seconds, and served.
TEST(HookServer, ARemovedSocketComesBack) {
    QTemporaryDir runtime;
    Served served(runtime.path());
    ASSERT_TRUE(QFile::remove(served.socket()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(served.socket()); },
                                int(3 * HookServer::kCheckEvery.count())));
    Client hook(served.socket());
    hook.send(frame(request("r")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return served.events.size() == 1; }, 5000));
}

// The real hook against the application's own server: the answer reaches its output, and
// the server going ends the hook at once.
TEST_F(HookRunTest, TheApplicationsServerAnswersTheRealHook) {
    Served served(runtime_.path());
    QTemporaryDir project;
    served.server->onSay([](const QString&) {});
    QTimer answering;
    QObject::connect(&answering, &QTimer::timeout, [&] {
        for (const auto& e : served.events)
            if (e.alert && e.alert->requestID) served.server->answer(*e.alert->requestID, "deny");
    });
    answering.start(100);
    const HookRun r = runHook(permission(project.path()));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out.contains("\"deny\"")) << r.out.toStdString();
    answering.stop();
    served.events.clear();
    QTimer::singleShot(300, [&] { served.server.reset(); });
    const HookRun left = runHook(permission(project.path()));
    EXPECT_EQ(left.exitCode, 0);
    EXPECT_TRUE(left.out.isEmpty());
    EXPECT_LT(left.ms, 2000);
}
