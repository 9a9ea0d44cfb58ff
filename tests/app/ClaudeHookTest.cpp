// The hook mode: its pure pieces, and the real executable against a private session bus
// with a test peer that plays the application.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "ai/Transcript.h"
#include "claude/ClaudeHook.h"
#include "claude/HookProtocol.h"
#include "services/SettingsStore.h"
#include "shell/Instance.h"

using json = nlohmann::json;

namespace {

// Missing and empty files look the same to the caller, so tests that expect an untouched file
// compare against content that is not empty.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces the whole content, and the bytes are on disk when it returns because QFile closes in
// its destructor. A failed open ends this helper but not the test that called it.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

} // namespace

TEST(ClaudeHookDescribe, ToolCalls) {
    // Scoped: later tests in the same process must see the real home folder.
    EnvVar home("HOME", "/home/al");
    // 100 characters over the 600 that are kept, so the expected text is 600 of them and an
    // ellipsis.
    const std::string longCommand(700, 'x');
    // The text depends on which keys the input holds. Content "one\ntwo\n" counts as 3 lines, one
    // more than its line breaks, while the shown text loses the trailing break. The edits are
    // counted without being looked into, so plain numbers do. In the fallback case the object is
    // walked in key order, so "b" comes before "c", and the numbers are passed over.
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
    // The same made-up tool name serves each case, so the result can come from the input alone.
    for (const auto& c : cases)
        EXPECT_EQ(ClaudeHook::describe("Any", c.input), c.expected) << c.name;
}

TEST(ClaudeHookEvent, InfoByEvent) {
    // Whole objects are compared, so a key that should be absent fails the case as well: no
    // "project" without a folder, no "pid" without a process. A session id that is not text, such
    // as 5, becomes an empty string, and a trailing slash in the folder does not empty the project
    // name.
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
    // A process id is added when one is given; the cases above pass none.
    EXPECT_EQ(ClaudeHook::eventInfo(json::object(), 42)["pid"], 42);
}

TEST(ClaudeHookEvent, StopSummarisesTheTranscript) {
    const std::string path = BRISEL_FIXTURES "/turn-last.jsonl";
    const auto info =
        ClaudeHook::eventInfo({{"hook_event_name", "Stop"}, {"transcript_path", path}}, std::nullopt);
    // The expected text is built from the same tail and summary that the hook should use, so the
    // fixture can change without an edit here. The assertion after it keeps two empty messages
    // from counting as a match.
    const std::string expected = TurnSummary::from(*ClaudeHook::tail(path)).message();
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(info["message"], expected);
}

TEST(ClaudeHookDecision, Objects) {
    // Compared as exact text, because this is what the hook prints. The keys come out in
    // alphabetical order, the library's default for objects.
    EXPECT_EQ(
        ClaudeHook::decisionObject("allow"),
        R"({"hookSpecificOutput":{"decision":{"behavior":"allow"},"hookEventName":"PermissionRequest"}})");
    // Claude Code is told the same for both; what sets "always" apart is the rule that
    // addAllowRule stores.
    EXPECT_EQ(ClaudeHook::decisionObject("always"), ClaudeHook::decisionObject("allow"));
    EXPECT_EQ(ClaudeHook::decisionObject("deny"),
              R"({"hookSpecificOutput":{"decision":{"behavior":"deny","message":"Denied from Brisel."},)"
              R"("hookEventName":"PermissionRequest"}})");
    // No object means nothing to print, which leaves the question to Claude Code. An unknown word
    // must end there too and never as an allow.
    EXPECT_FALSE(ClaudeHook::decisionObject("ask"));
    EXPECT_FALSE(ClaudeHook::decisionObject("bogus"));
}

TEST(ClaudeHookAllowRule, AppendsOnceAndKeepsOtherKeys) {
    QTemporaryDir dir;
    const QString file = dir.path() + "/.claude/settings.local.json";
    // The folder has no .claude yet, so the first call has to create both it and the file. The
    // second call must find its rule present and add nothing.
    ClaudeHook::addAllowRule("Bash(ls:*)", dir.path().toStdString());
    ClaudeHook::addAllowRule("Bash(ls:*)", dir.path().toStdString());
    auto json = nlohmann::json::parse(readFile(file).toStdString());
    EXPECT_EQ(json["permissions"]["allow"], nlohmann::json::array({"Bash(ls:*)"}));
    EXPECT_TRUE(readFile(file).endsWith("}\n"));

    // A file with content of its own: the new rule goes after the existing one, and the model and
    // the deny list come through the rewrite.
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
    // This one is well-formed JSON with an object at the top, nested 100,000 levels deep. It has
    // to be turned down for its depth, whereas the other two fail as broken text and as an array.
    const QByteArray tooDeep = "{\"x\":" + QByteArray(100000, '[') + QByteArray(100000, ']') + "}";
    for (const QByteArray& bad : {QByteArray("{not json"), QByteArray("[1,2]"), tooDeep}) {
        writeFile(file, bad);
        ClaudeHook::addAllowRule("B", dir.path().toStdString());
        // Byte for byte the same: a file that cannot be merged must not be replaced by a fresh one
        // holding just the new rule.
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
    // Still a FIFO means that the file was not swapped for a regular one either, as renaming a
    // finished copy over it would do.
    EXPECT_EQ(std::filesystem::status(file).type(), std::filesystem::file_type::fifo);
}

TEST(ClaudeHookAllowRule, RefusesAFolderWithANulByte) {
    QTemporaryDir dir;
    const QString victim = dir.path() + "/victim";
    writeFile(victim, "{}");
    // The zero byte sits inside the std::string, but a C file call would stop there and see the
    // path of the victim itself. Its content "{}" would pass as settings, so a write that got this
    // far would show.
    ClaudeHook::addAllowRule("B", victim.toStdString() + std::string(1, '\0') + "/x");
    EXPECT_EQ(readFile(victim), "{}");
}

TEST(ClaudeHookAllowRule, DoesNotWriteThroughALinkAtTheTemporaryName) {
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(".claude");
    const QString victim = dir.path() + "/victim";
    writeFile(victim, "keep");
    // The temporary name contains the process id, and addAllowRule runs in this very process, so
    // the test can place a link there beforehand. Opening that name without refusing links would
    // overwrite the victim.
    ASSERT_TRUE(QFile::link(victim, dir.path() + "/.claude/.settings.local.json.brisel-" +
                                        QString::number(::getpid())));
    ClaudeHook::addAllowRule("B", dir.path().toStdString());
    EXPECT_EQ(readFile(victim), "keep");
    // The occupied name must not cost the user the rule: it still has to arrive in the settings
    // file.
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
    // Renaming a new file over the link would leave a regular file here and the old content at the
    // target. Both the link and the target are therefore checked.
    EXPECT_TRUE(QFileInfo(dir.path() + "/.claude/settings.local.json").isSymLink());
    EXPECT_EQ(nlohmann::json::parse(readFile(target).toStdString())["permissions"]["allow"],
              nlohmann::json::array({"B"}));
}

TEST(ClaudeHookAllowRule, NeverWritesOutsideTheProject) {
    // A repository can ship links that lead anywhere the user may write.
    struct Case {
        const char* name;
        // Lays out one arrangement of links. Both folders exist by then, and outside already holds
        // settings.json.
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
             // Two hops: the first target lies inside the project and only the second leaves it.
             // Checking just the first link would let the write through.
             QFile::link(outside + "/settings.json", project + "/inner.json");
             QFile::link(project + "/inner.json", project + "/.claude/settings.local.json");
         }},
        {"dangling link names a new outside file",
         [](const QString& project, const QString& outside) {
             QDir(project).mkpath(".claude");
             // The target does not exist yet, so there is no old content to compare. The folder
             // listing at the end of the loop is what would show a file created there.
             QFile::link(outside + "/new.json", project + "/.claude/settings.local.json");
         }},
        {"folder links outside",
         [](const QString& project, const QString& outside) { QFile::link(outside, project + "/.claude"); }},
    };
    for (const auto& c : cases) {
        // A new tree for each case, so links from one cannot affect the next.
        QTemporaryDir root;
        const QString project = root.path() + "/project", outside = root.path() + "/outside";
        QDir(root.path()).mkpath("project");
        QDir(root.path()).mkpath("outside");
        // The keys under "env" are deliberately out of alphabetical order. Parsing and writing the
        // file again would sort them, so even a rewrite that added no rule would change the bytes.
        const QByteArray original = R"({"model":"x","env":{"B":"1","A":"2"}})";
        writeFile(outside + "/settings.json", original);
        ::chmod((outside + "/settings.json").toLocal8Bit().constData(), 0600);
        c.plant(project, outside);
        ClaudeHook::addAllowRule("Bash(ls:*)", project.toStdString());
        EXPECT_EQ(readFile(outside + "/settings.json"), original) << c.name;
        // Qt reports the rights of the owner and of the current user separately, so mode 0600
        // shows up as four flags.
        EXPECT_EQ(QFileInfo(outside + "/settings.json").permissions(),
                  QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser)
            << c.name;
        // Hidden entries are included, otherwise a leftover temporary file or a new settings file
        // starting with a dot would go unnoticed.
        EXPECT_EQ(QDir(outside).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{"settings.json"})
            << c.name;
    }
}

TEST(ClaudeHookAllowRule, KeepsTheFileMode) {
    // 0600 would be widened and 0664 narrowed by a file created with common default rights, so no
    // single fixed mode passes all three rounds.
    for (const mode_t mode : {0600, 0640, 0664}) {
        QTemporaryDir dir;
        QDir(dir.path()).mkpath(".claude");
        // Directly and through a link that stays inside the project.
        const QString direct = dir.path() + "/.claude/settings.local.json";
        const QString target = dir.path() + "/real.json";
        for (const QString& file : {direct, target}) {
            writeFile(file, "{}");
            // chmod sets the mode exactly, while the mode of a newly created file also depends on
            // the process's umask.
            ASSERT_EQ(::chmod(file.toLocal8Bit().constData(), mode), 0);
        }
        const auto modeOf = [](const QString& file) {
            struct stat st {};
            ::stat(file.toLocal8Bit().constData(), &st);
            // Drops the file type and keeps the permission bits: 0100640 becomes 0640.
            return st.st_mode & 07777;
        };
        ClaudeHook::addAllowRule("B", dir.path().toStdString());
        EXPECT_EQ(modeOf(direct), mode);
        EXPECT_EQ(nlohmann::json::parse(readFile(direct).toStdString())["permissions"]["allow"],
                  nlohmann::json::array({"B"}));
        // Second half of the round: the same path is now a link, and the target still has its "{}"
        // and the chosen mode. The mode to keep is that of the target.
        QFile::remove(direct);
        ASSERT_TRUE(QFile::link(target, direct));
        ClaudeHook::addAllowRule("B", dir.path().toStdString());
        EXPECT_EQ(modeOf(target), mode);
        EXPECT_EQ(nlohmann::json::parse(readFile(target).toStdString())["permissions"]["allow"],
                  nlohmann::json::array({"B"}));
    }
}

TEST(ClaudeHookForwarded, CutsLongTextsOnACharacterBoundary) {
    // Characters of one, two, three and four bytes in UTF-8, so a cut at a plain byte count would
    // split some of them.
    for (const std::string& unit : {std::string("a"), std::string("\xC3\xA9"), std::string("\xE2\x82\xAC"),
                                    std::string("\xF0\x9F\x98\x80")}) {
        std::string longText;
        while (longText.size() < 3 * ClaudeHook::kForwardBytes)
            longText += unit;
        const json sent = ClaudeHook::forwarded({{"message", longText}, {"title", "short"}, {"pid", 7}});
        const std::string message = sent["message"].get<std::string>();
        EXPECT_LE(message.size(), ClaudeHook::kForwardBytes);
        EXPECT_TRUE(message.ends_with("\u2026"));
        // Decoding turns a split character into the replacement character, so the text would not
        // survive the round trip unchanged.
        EXPECT_EQ(QString::fromUtf8(message.data(), qsizetype(message.size())).toUtf8().toStdString(),
                  message);
        // Apart from the ellipsis, what is sent must be an unbroken beginning of the original. The
        // ellipsis takes three bytes, and these count towards the limit checked above.
        EXPECT_TRUE(longText.starts_with(message.substr(0, message.size() - std::string("\u2026").size())));
        EXPECT_EQ(sent["title"], "short");
        // Values that are not text pass through with their type.
        EXPECT_EQ(sent["pid"], 7);
    }
}

TEST(ClaudeHookTail, ReadsTheLast512KiB) {
    QTemporaryDir dir;
    const QString small = dir.path() + "/small", big = dir.path() + "/big";
    // Two literals, because "\xFFb" would be read as a single escape with three hex digits. The
    // byte FF never occurs in UTF-8, and the result has the replacement character in its place.
    writeFile(small, "a\xFF"
                     "b");
    EXPECT_EQ(ClaudeHook::tail(small.toStdString()), "a\xEF\xBF\xBD"
                                                     "b");
    QByteArray bytes(600000, 'x');
    // 600000 - 524288 = 75712 is the first byte that belongs to the tail, and 75711 the last that
    // does not. A tail one byte too long would start with E.
    bytes[600000 - 524288] = 'S';
    bytes[600000 - 524288 - 1] = 'E';
    writeFile(big, bytes);
    const auto t = ClaudeHook::tail(big.toStdString());
    ASSERT_TRUE(t);
    // The filler is plain ASCII, so decoding does not change the length.
    EXPECT_EQ(t->size(), 524288u);
    EXPECT_EQ(t->front(), 'S');
    EXPECT_FALSE(ClaudeHook::tail((dir.path() + "/missing").toStdString()));
}

// ---- The real executable on a private bus ----

namespace {

// Plays the running application: owns the name and records what the hook posts.
class Peer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "app.brisel.Brisel")
  public:
    // An owner of the name is the running instance unless `instance` says otherwise: it
    // holds the instance lock and names this connection there.
    enum class Instance { vouched, none, namesAnother };
    // Without `own` the peer is just another connection on the bus: it can send signals, but it
    // receives no events and holds no lock.
    explicit Peer(const QString& address, const QString& name, bool own,
                  Instance instance = Instance::vouched)
        : name_(name) {
        conn_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, name));
        if (own) {
            conn_->registerService(HookProtocol::kService);
            // Exporting the slots is what lets the hook call PostNotification over the bus.
            conn_->registerObject(HookProtocol::kPath, this, QDBusConnection::ExportAllSlots);
            if (instance != Instance::none) {
                // The leading colons are needed: inside this class plain Instance means the enum.
                // A claim can fail or succeed with a null pointer, and both leave instance_ empty.
                auto claimed = ::Instance::claim(folder_.path());
                if (claimed && claimed.value()) instance_ = std::move(claimed).value();
            }
        }
    }
    ~Peer() override { leave(); }

    // Sends the decision as a signal, not as a reply to the hook's call, so it can come at any
    // time and from any connection. The hook matches it by the request id. Must not be called
    // after leave(), which clears conn_.
    void answer(const QString& request, const QString& behavior) {
        QDBusMessage m =
            QDBusMessage::createSignal(HookProtocol::kPath, HookProtocol::kInterface, HookProtocol::kSignal);
        // The explicit QString fixes the type that goes over the bus.
        m << QString(HookProtocol::kDecisionNotification)
          << QVariantMap{{"request", request}, {"behavior", behavior}};
        conn_->send(m);
    }
    // May run twice, once from a test and again from the destructor. The own handle goes first
    // because Qt keeps a connection open while handles to it exist. Closing it frees the service
    // name, which is how the hook can tell that the application has quit.
    void leave() {
        if (!conn_) return;
        conn_.reset();
        QDBusConnection::disconnectFromBus(name_);
    }

    QList<QPair<QString, QVariantMap>> received;
    // Runs after the call has been recorded, and only for events that carry a request id. It often
    // captures a test's local variables by reference, so those have to live as long as hooks are
    // run.
    std::function<void(const QVariantMap&)> onRequest;

  public slots:
    void PostNotification(const QString& name, const QVariantMap& info) {
        received.append({name, info});
        if (onRequest && info.contains("request")) onRequest(info);
    }

  private:
    QString name_;
    std::unique_ptr<QDBusConnection> conn_;
    // Declared before instance_, so that the instance is released before its folder is deleted.
    QTemporaryDir folder_;
    std::unique_ptr<::Instance> instance_;
};

struct HookRun {
    // Stays at -1 when the hook crashed or had to be killed, so a test that expects 0 catches
    // both.
    int exitCode = -1;
    QByteArray out, err;
    qint64 ms = 0;
};

// One private bus serves the whole suite, while each test has its own configuration folder.
// runHook starts the program against that bus and keeps this process's event loop turning, so a
// Peer in the test can receive the event and answer it meanwhile.
class HookBusTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        daemon_ = new QProcess;
        // Without forking, the daemon stays a child that can be killed later. It prints its
        // address on standard output, which is the one line read below.
        daemon_->start("dbus-daemon", {"--session", "--nofork", "--nosyslog", "--print-address=1"});
        // Leaves address_ empty when there is no daemon, and SetUp then skips each test.
        if (!daemon_->waitForStarted(5000) || !daemon_->waitForReadyRead(5000)) return;
        address_ = QString::fromUtf8(daemon_->readLine()).trimmed();
    }
    static void TearDownTestSuite() {
        if (daemon_) {
            daemon_->kill();
            daemon_->waitForFinished();
            delete daemon_;
            daemon_ = nullptr;
        }
    }
    void SetUp() override {
        if (address_.isEmpty()) GTEST_SKIP() << "no dbus-daemon to run a private session bus";
    }

    // `inputFile` replaces `input` as standard input; `shell` runs the hook inside a shell
    // command where "$0" names the executable.
    // The hook runs as this test program, which also plays the application: the hook only
    // trusts an owner of the name that runs its own program. `program` names another.
    HookRun runHook(const QByteArray& input, int waitMs = 0, const QMap<QString, QString>& extraEnv = {},
                    const QString& inputFile = {}, const QString& shell = {},
                    const QString& program = QCoreApplication::applicationFilePath()) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DBUS_SESSION_BUS_ADDRESS", address_);
        env.insert("BRISEL_CONFIG_DIR", config_.path());
        // Home, configuration and working folder are one temporary folder, so the hook reads none
        // of the user's settings and a stray file can be found there.
        env.insert("HOME", config_.path());
        // Keeps the hook off the display of whoever runs the tests. A test that wants one passes
        // it in extraEnv, which is applied later and so can replace any value set here.
        env.remove("DISPLAY");
        // Zero leaves the hook's own waiting time in force.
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
        // Marks the end of standard input once the written bytes have gone out. With
        // keepInputOpen_ the hook gets no such end.
        if (!keepInputOpen_) p.closeWriteChannel();
        // An event loop and not waitForFinished, which would block this thread: the peers' slots
        // and the timers that send late answers run here too.
        QEventLoop loop;
        QObject::connect(&p, &QProcess::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(15000, &loop, &QEventLoop::quit);
        // If the program could not start or has already ended, no finished signal would follow and
        // the loop would sit out its 15 seconds.
        if (p.state() != QProcess::NotRunning) loop.exec();
        HookRun r;
        r.ms = clock.elapsed();
        // Still running at the time limit: the result keeps exit code -1 and the elapsed time, and
        // its output is not collected.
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

    // The folder is put into the JSON as it is, so it must not contain quotes or backslashes.
    static QByteArray permission(const QString& cwd) {
        return QString(R"({"hook_event_name":"PermissionRequest","session_id":"s","cwd":"%1",)"
                       R"("tool_name":"Bash","tool_input":{"command":"ls"}})")
            .arg(cwd)
            .toUtf8();
    }

    static inline QProcess* daemon_ = nullptr;
    static inline QString address_;
    QTemporaryDir config_;
    // Standard input stays open after the input, as a writer that never finishes leaves it.
    bool keepInputOpen_ = false;
};

} // namespace

TEST_F(HookBusTest, EventsReachTheApplicationBeforeExit) {
    Peer app(address_, "app", true);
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
        // No events are processed between the hook's exit and this check, so the call has to
        // arrive while the hook is still running.
        ASSERT_EQ(app.received.size(), 1) << c.name;
        EXPECT_EQ(app.received[0].first, HookProtocol::kHookNotification);
        // The whole map has to match, so an extra key fails as well.
        EXPECT_EQ(app.received[0].second, c.expected) << c.name;
    }
}

TEST_F(HookBusTest, StaysSilentWhenTheDisplayRefusesIt) {
    // An X server that wants a cookie the hook does not have: Xlib reports the refusal on
    // standard error, which Claude Code would show.
    QTemporaryDir dir;
    const QString auth = dir.path() + "/server-auth";
    // The length is given because the entry contains zero bytes, at which a plain C string would
    // end.
    QByteArray entry("\xFF\xFF\x00\x00\x00\x00\x00\x12MIT-MAGIC-COOKIE-1\x00\x10", 28);
    entry += QByteArray(16, '\x5A');
    writeFile(auth, entry);
    // An existing but empty file: the hook looks for a cookie and finds none.
    writeFile(dir.path() + "/client-auth", "");
    QProcess x;
    // With -displayfd the server picks a free display itself and writes its number to standard
    // output, so parallel runs do not collide.
    x.start("Xvfb", {"-displayfd", "1", "-auth", auth, "-nolisten", "tcp"});
    if (!x.waitForStarted(5000) || !x.waitForReadyRead(5000)) GTEST_SKIP() << "no Xvfb to refuse the hook";
    const QString display = ":" + QString::fromUtf8(x.readLine()).trimmed();
    Peer app(address_, "app", true);
    const HookRun r = runHook(R"({"hook_event_name":"SessionEnd"})", 0,
                              {{"DISPLAY", display}, {"XAUTHORITY", dir.path() + "/client-auth"}});
    x.terminate();
    x.waitForFinished(3000);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    // A display that refuses the hook must not cost the event.
    EXPECT_EQ(app.received.size(), 1);
}

TEST_F(HookBusTest, PermissionAnswers) {
    Peer app(address_, "app", true);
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
        // Removes the rule left by the "always" case, so the existence check at the end speaks for
        // the current answer.
        QFile::remove(project.path() + "/.claude/settings.local.json");
        app.received.clear();
        QVariantMap seen;
        // Replaced in each round because it refers to that round's `seen`. The timer gets copies
        // of the request id and the answer, as it fires after this function has returned.
        app.onRequest = [&](const QVariantMap& info) {
            seen = info;
            // Answer late, after the hook has started waiting.
            QTimer::singleShot(300, [&app, request = info["request"].toString(), b = QString(c.behavior)] {
                app.answer(request, b);
            });
        };
        const HookRun r = runHook(permission(project.path()));
        EXPECT_EQ(r.exitCode, 0) << c.behavior;
        // "allow" and "always" print the same text and differ in the settings file. "ask" prints
        // nothing, so the question goes back to Claude Code.
        EXPECT_EQ(r.out, c.out) << c.behavior;
        EXPECT_TRUE(r.err.isEmpty()) << c.behavior;
        EXPECT_LT(r.ms, 5000) << c.behavior;
        EXPECT_EQ(seen["title"], "Claude wants to use Bash");
        EXPECT_EQ(seen["message"], "$ ls");
        // A UUID without braces: 32 hex digits and 4 hyphens.
        EXPECT_EQ(seen["request"].toString().size(), 36);
        EXPECT_EQ(QFile::exists(project.path() + "/.claude/settings.local.json"), c.ruleAdded) << c.behavior;
    }
}

TEST_F(HookBusTest, OnlyTheApplicationCanAnswerItsOwnRequest) {
    Peer app(address_, "app", true);
    Peer impostor(address_, "impostor", false);
    QTemporaryDir project;
    app.onRequest = [&](const QVariantMap& info) {
        const QString request = info["request"].toString();
        // The right request id from a connection that does not own the service name.
        impostor.answer(request, "allow");
        // The right sender with an id that nobody asked about. The real answer comes last and says
        // "deny", so accepting either of the first two would show as an allow.
        app.answer("00000000-0000-4000-8000-000000000000", "allow");
        QTimer::singleShot(300, [&app, request] { app.answer(request, "deny"); });
    };
    const HookRun r = runHook(permission(project.path()));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out.contains("\"deny\"")) << r.out.toStdString();
}

// Another program took the name before the application: it gets no events, and its "allow"
// is no answer, so Claude Code asks in its terminal.
TEST_F(HookBusTest, AnotherProgramOwningTheNameIsNoApplication) {
    Peer squatter(address_, "squatter", true);
    QTemporaryDir project;
    squatter.onRequest = [&](const QVariantMap& info) {
        squatter.answer(info["request"].toString(), "allow");
    };
    // The hook now runs as the application's own executable, while the name belongs to this test
    // program. The two programs differ, so the owner is not accepted.
    const HookRun r = runHook(permission(project.path()), 0, {}, {}, {}, QStringLiteral(BRISEL_EXE));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    // Ignoring the answer is not enough: the request shows the command and folder, so it must not
    // be sent at all.
    EXPECT_TRUE(squatter.received.isEmpty());
    const HookRun event = runHook(R"({"hook_event_name":"SessionEnd","session_id":"s"})", 0, {}, {}, {},
                                  QStringLiteral(BRISEL_EXE));
    EXPECT_EQ(event.exitCode, 0);
    EXPECT_TRUE(squatter.received.isEmpty()) << "no event goes to another program";
    // The same peer as this program is the application.
    const HookRun trusted = runHook(permission(project.path()));
    // Shows that the squatter's answer does work once both sides run the same program, so the
    // silence above comes from the program check and not from a broken peer.
    EXPECT_FALSE(trusted.out.isEmpty());
}

// A process of this program that owns the name is the application only as the running
// tray instance, on the connection that instance named: not one that took the name and
// then ran the real program (in another mode, or as an instance on a connection of its own).
TEST_F(HookBusTest, AnOwnerOfThisProgramThatIsNotTheInstanceIsNoApplication) {
    struct Case {
        const char* name;
        Peer::Instance instance;
        bool trusted;
    } cases[] = {
        {"holds no instance lock", Peer::Instance::none, false},
        {"the instance names another connection", Peer::Instance::namesAnother, false},
        {"the instance on its own connection", Peer::Instance::vouched, true},
    };
    QTemporaryDir project;
    for (const Case& c : cases) {
        // The peer goes out of scope at the end of each round and gives up the service name, so
        // the next one can own it.
        Peer owner(address_, "owner", true, c.instance);
        owner.onRequest = [&](const QVariantMap& info) { owner.answer(info["request"].toString(), "allow"); };
        const HookRun r = runHook(permission(project.path()));
        EXPECT_EQ(r.exitCode, 0) << c.name;
        EXPECT_EQ(r.out.contains("\"allow\""), c.trusted) << c.name << ": " << r.out.toStdString();
        EXPECT_EQ(owner.received.isEmpty(), !c.trusted) << c.name;
    }
}

TEST_F(HookBusTest, NoAnswerMeansNoOutput) {
    QTemporaryDir project;
    {
        // Nobody owns the name: at once, nothing printed.
        const HookRun r = runHook(permission(project.path()));
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_TRUE(r.out.isEmpty());
        // The hook must not sit out its waiting time when there is nobody to ask.
        EXPECT_LT(r.ms, 2000);
    }
    Peer app(address_, "app", true);
    {
        // The deadline passes.
        const HookRun r = runHook(permission(project.path()), 500);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_TRUE(r.out.isEmpty());
        // Together with the single recorded call this shows that the hook did ask and then waited
        // its 500 ms, and did not give up early.
        EXPECT_GE(r.ms, 500);
        EXPECT_EQ(app.received.size(), 1);
    }
    {
        // The application quits while the request waits: noticed at the next check.
        app.onRequest = [&](const QVariantMap&) { QTimer::singleShot(100, [&app] { app.leave(); }); };
        const HookRun r = runHook(permission(project.path()));
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_LT(r.ms, 5000);
    }
}

TEST_F(HookBusTest, ABusThatNeverAnswersDoesNotHoldTheHook) {
    // A socket that takes the connection and then says nothing, not even to authenticate.
    QLocalServer silent;
    const QString name = config_.path() + "/silent-bus";
    ASSERT_TRUE(silent.listen(name));
    QList<QLocalSocket*> kept;
    // Accepting the connection and holding on to it keeps the client waiting. A refused or closed
    // socket would fail at once and test something else.
    QObject::connect(&silent, &QLocalServer::newConnection,
                     [&] { kept.append(silent.nextPendingConnection()); });
    QTemporaryDir project;
    // Once with no event at all and once with a request that would normally wait for an answer.
    for (const QByteArray& input : {QByteArray(), permission(project.path())}) {
        // extraEnv is applied last, so this address replaces that of the private bus.
        const HookRun r = runHook(input, 0, {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + name}});
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_TRUE(r.err.isEmpty());
        EXPECT_LT(r.ms, 5000);
    }
}

TEST_F(HookBusTest, UnboundedInputsEndTheHook) {
    Peer app(address_, "app", true);
    QTemporaryDir dir;
    const QString fifo = dir.path() + "/fifo";
    // Nobody ever writes to this FIFO, so an ordinary open for reading would block.
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    // Well-formed and with a normal message, just very wide: the event must still get through,
    // with the extra keys doing no harm.
    QByteArray manyKeys = R"({"hook_event_name":"Notification","message":"m")";
    for (int i = 0; i < 60000; ++i)
        manyKeys += ",\"k" + QByteArray::number(i) + "\":0";
    manyKeys += "}";
    const auto stop = [](const QString& transcript) {
        return R"({"hook_event_name":"Stop","transcript_path":")" + transcript.toUtf8() + "\"}";
    };
    // Two kinds of outcome. Standard input that exceeds the cap, such as kInputCap spaces followed
    // by "{}", gives no event. A transcript that cannot be used costs just the summary: the event
    // still arrives with the general text.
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

TEST_F(HookBusTest, ForwardedTextsFitACard) {
    Peer app(address_, "app", true);
    // Answers at once so that the permission case does not wait; "ask" also keeps it from printing
    // anything.
    app.onRequest = [&](const QVariantMap& info) { app.answer(info["request"].toString(), "ask"); };
    const QByteArray huge(200000, 'x');
    // Each of these characters takes two bytes in UTF-8, so the text is 200,000 bytes long, and a
    // limit counted in characters would let through twice as much.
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
            // Applies to each value and not just the message: the folder, the project name and the
            // title built from it grow with the input too.
            EXPECT_LE(text.size(), qsizetype(ClaudeHook::kForwardBytes)) << it.key().toStdString();
            EXPECT_FALSE(it.value().toString().contains(QChar::ReplacementCharacter))
                << it.key().toStdString();
        }
    }
}

TEST_F(HookBusTest, AClosedReaderEndsTheHookWithStatusZero) {
    Peer app(address_, "app", true);
    QTemporaryDir project;
    // The delay gives `true` time to exit, so the hook writes to a pipe that has no reader. Left
    // to its default action, the resulting signal would kill the hook, and the shell would print
    // status 141.
    app.onRequest = [&](const QVariantMap& info) {
        QTimer::singleShot(300,
                           [&app, request = info["request"].toString()] { app.answer(request, "allow"); });
    };
    // The reader is gone before the decision is written.
    const HookRun r =
        runHook(permission(project.path()), 0, {}, {}, R"({ "$0" --hook; echo "status $?" >&2; } | true)");
    // This is the status of `true`, the last command in the pipe. The hook's own status is the one
    // that the shell prints to standard error.
    EXPECT_EQ(r.exitCode, 0);
    // An exact match, so a complaint from the hook about the failed write would fail here as well.
    EXPECT_EQ(r.err.trimmed(), "status 0");
}

TEST_F(HookBusTest, TheFirstOfTwoAnswersCounts) {
    Peer app(address_, "app", true);
    QTemporaryDir project;
    // The two answers contradict each other: if the later one replaced the first, the output would
    // say "allow".
    app.onRequest = [&](const QVariantMap& info) {
        // Sent together, so the hook takes both in one batch.
        app.answer(info["request"].toString(), "deny");
        app.answer(info["request"].toString(), "allow");
    };
    const HookRun r = runHook(permission(project.path()));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out.contains("\"deny\"")) << r.out.toStdString();
}

TEST_F(HookBusTest, AlwaysWithoutAProjectFolderWritesNothing) {
    Peer app(address_, "app", true);
    app.onRequest = [&](const QVariantMap& info) { app.answer(info["request"].toString(), "always"); };
    // An empty and a relative folder. Resolved against the working folder, they would put files
    // into config_, which is where the checks below look.
    for (const QString& cwd : {QString(), QString("relative")}) {
        const HookRun r = runHook(permission(cwd));
        EXPECT_EQ(r.exitCode, 0);
        // The decision itself still counts; only the stored rule is dropped.
        EXPECT_TRUE(r.out.contains("\"allow\"")) << r.out.toStdString();
        EXPECT_FALSE(QFileInfo::exists(config_.path() + "/.claude")) << cwd.toStdString();
        EXPECT_FALSE(QFileInfo::exists(config_.path() + "/relative")) << cwd.toStdString();
    }
}

TEST_F(HookBusTest, ApproveFromAlertOffAsksNobody) {
    Peer app(address_, "app", true);
    // Written before the hook starts, into the folder that runHook passes as BRISEL_CONFIG_DIR.
    SettingsStore(config_.path()).setBool("approveFromAlert", false);
    QTemporaryDir project;
    const HookRun r = runHook(permission(project.path()));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out.isEmpty());
    // Handles calls that are still queued, so the empty list means that none was sent and not that
    // one was yet to be read.
    QCoreApplication::processEvents();
    EXPECT_TRUE(app.received.isEmpty());
}

TEST_F(HookBusTest, AsksTheDisplayOnlyWhenAnApplicationTakesTheEvent) {
    // A display on a TCP port that hangs up at once: each connection the hook makes shows.
    QTcpServer display;
    int number = 0;
    // X display n listens on TCP port 6000 + n, so display 150 is port 6150. The loop ends at the
    // first free port because number is no longer zero.
    for (int n = 150; n < 250 && !number; ++n)
        if (display.listen(QHostAddress::LocalHost, quint16(6000 + n))) number = n;
    if (!number) GTEST_SKIP() << "no free port for a display";
    int connections = 0;
    QObject::connect(&display, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* s = display.nextPendingConnection()) {
            ++connections;
            // Hanging up at once makes the hook's attempt fail quickly, so it does not wait for a
            // greeting.
            s->abort();
            s->deleteLater();
        }
    });
    const QMap<QString, QString> env{{"DISPLAY", QStringLiteral("127.0.0.1:%1").arg(number)}};
    const QByteArray event = R"({"hook_event_name":"Notification","message":"m"})";

    const HookRun alone = runHook(event, 0, env);
    // Lets the server count connections that are waiting, without which zero would prove nothing.
    QCoreApplication::processEvents();
    EXPECT_EQ(alone.exitCode, 0);
    EXPECT_EQ(connections, 0) << "with nobody on the bus to take the event";

    Peer app(address_, "app", true);
    // The same event and display as before, with a peer on the bus as the one difference.
    const HookRun taken = runHook(event, 0, env);
    QCoreApplication::processEvents();
    EXPECT_EQ(taken.exitCode, 0);
    EXPECT_EQ(app.received.size(), 1);
    // At least one, since a client may try a display more than once.
    EXPECT_GE(connections, 1) << "the application's event names its host window's process";
}

#include "ClaudeHookTest.moc"

// The program is stricter than eventInfo, which turns an empty object into a notification: here
// the event name must be present, be text and match exactly, including its capitals. Broken or too
// deeply nested input ends the same way, quietly and with status 0.
TEST_F(HookBusTest, InputThatIsNoneOfTheFiveEventsMakesNoCard) {
    Peer app(address_, "app", true);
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
        // Shortened because the last case is over 200,000 bytes long.
        SCOPED_TRACE(input.left(60).toStdString());
        app.received.clear();
        const HookRun r = runHook(input);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_TRUE(app.received.isEmpty());
    }
}

TEST_F(HookBusTest, StandardInputThatNeverEndsEndsTheHookWellBeforeClaudeCodeWould) {
    Peer app(address_, "app", true);
    // Stops runHook from closing standard input, so the hook has to decide by itself when to stop
    // reading.
    keepInputOpen_ = true;
    // What has arrived when the hook stops reading decides the outcome: a complete object is used
    // although the input never ended, and a partial one is dropped.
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
