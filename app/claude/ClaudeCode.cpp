/*
 * Finds the user's `claude` executable and runs it as a child process. ask() writes the prompt to
 * standard input, closes it, and reads standard output line by line through Stream::cli: text
 * pieces feed the partial callback, while the result record gives the final answer. signedIn()
 * goes through execute() instead, which collects the output whole before it is parsed. Both put
 * the child into its own process group before the start, because the functions that end a run
 * signal that group. login() starts the tool detached and waits for nothing.
 */
#include "claude/ClaudeCode.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <memory>

#include <nlohmann/json.hpp>

#include <signal.h>
#include <unistd.h>

#include "ai/Stream.h"
#include "base/ChildOutput.h"
#include "base/PrivateFolder.h"
#include "base/Wake.h"
#include "text/Text.h"

namespace {

// A folder can carry the execute bit too, hence the isFile() test. QFileInfo follows symbolic
// links, so a link to an executable passes.
bool isExecutableFile(const QString& path) {
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

QProcessEnvironment toolEnvironment() {
    // A run started from inside a Claude Code session must not think it is nested.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("CLAUDECODE"));
    return env;
}

std::string utf8Text(const QByteArray& bytes) {
    return Text::sanitize(std::string_view(bytes.constData(), size_t(bytes.size())));
}

std::string stripLineEnd(QByteArray line) {
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return utf8Text(line);
}

// Puts the child into a process group of its own, so the whole group can be ended.
void ownProcessGroup(QProcess& p) {
    // Runs in the child between fork and exec, so it has to be set before start(). The group's id
    // becomes the child's own pid, which is what signalGroup() relies on.
    p.setChildProcessModifier([] { ::setpgid(0, 0); });
}

void signalGroup(const QProcess& p, int sig) {
    const qint64 pid = p.processId();
    // A negative pid addresses the whole group. processId() is 0 when nothing runs, and kill(0)
    // would signal this application's own group.
    if (pid > 0) ::kill(-pid_t(pid), sig);
}

// Ends the run's group: a polite SIGTERM, then SIGKILL for anything still there.
void endGroup(QProcess& p) {
    signalGroup(p, SIGTERM);
    // Copied now, since the QProcess may be gone, or report 0, when the timer fires. The group can
    // outlive its leader, so the SIGKILL goes out even if the tool itself has already exited.
    const qint64 pid = p.processId();
    QTimer::singleShot(2000, [pid] {
        if (pid > 0) ::kill(-pid_t(pid), SIGKILL);
    });
}

// Ends the run's group at once, for a tool whose output is past any use.
QCoro::Task<> killGroup(QProcess* p) {
    signalGroup(*p, SIGKILL);
    p->kill();
    // Waits without blocking the event loop; destroying a QProcess that still runs would block
    // until the process ends.
    co_await endedWithin(p, std::chrono::milliseconds(3000));
}

// Bounds of what a run may print: a stream line, the answer its pieces add up to, and the
// whole of the sign-in state.
constexpr qsizetype kMostLine = 1 << 20;
// Separate from the line bound, because many short lines can still add up to a huge answer.
constexpr size_t kMostAnswer = 1 << 20;
constexpr qsizetype kMostStatus = 1 << 20;

// A finished run, whatever its exit code: a non-zero status is handed on for the caller to judge.
struct Said {
    int status = 0;
    std::string out;
    std::string err;
};

// Runs a command to its end within the time limit; nothing when it cannot start, is ended
// by a signal or runs too long.
QCoro::Task<std::optional<Said>> execute(QString program, QStringList args, QByteArray input,
                                         std::chrono::milliseconds timeout) {
    auto p = std::make_unique<QProcess>();
    p->setProcessEnvironment(toolEnvironment());
    p->setWorkingDirectory(ClaudeCode::workFolder());
    ownProcessGroup(*p);
    QProcess* raw = p.get();
    // Declared after the process, so it is destroyed before the process it watches.
    ChildOutput output(raw, kMostStatus, [raw] { signalGroup(*raw, SIGKILL); });
    p->start(program, args);
    if (!co_await startedWithin(p.get(), std::chrono::milliseconds(10'000))) co_return std::nullopt;
    p->write(input);
    // Takes effect once the written input has gone out; the tool then reads end of file.
    p->closeWriteChannel();
    if (!co_await endedWithin(p.get(), timeout)) {
        endGroup(*p);
        // Longer than the 2000 ms after which endGroup() sends SIGKILL, so the wait covers a tool
        // that ignores SIGTERM.
        co_await endedWithin(p.get(), std::chrono::milliseconds(3000));
        co_return std::nullopt;
    }
    const QByteArray out = output.out();
    if (output.over() || p->exitStatus() != QProcess::NormalExit) co_return std::nullopt;
    co_return Said{p->exitCode(), utf8Text(out), utf8Text(output.error())};
}

// The first non-empty piece between line feeds, trimmed of spaces and tabs. A piece of
// blanks only is still the first piece: it gives an empty line, not the next piece.
std::string firstLine(std::string_view clue) {
    // For example, two line feeds followed by "  no key " give "no key".
    size_t start = 0;
    while (start < clue.size()) {
        size_t end = clue.find('\n', start);
        if (end == std::string_view::npos) end = clue.size();
        std::string_view piece = clue.substr(start, end - start);
        // Without a further line feed this is one past the size, which ends the loop.
        start = end + 1;
        if (piece.empty()) continue;
        while (!piece.empty() && (piece.front() == ' ' || piece.front() == '\t'))
            piece.remove_prefix(1);
        while (!piece.empty() && (piece.back() == ' ' || piece.back() == '\t'))
            piece.remove_suffix(1);
        return std::string(piece);
    }
    return {};
}

} // namespace

QString ClaudeCode::workFolder() {
    return PrivateFolder::path();
}

// The order of the folders is the priority: the first one holding an executable of that name wins.
std::optional<QString> ClaudeCode::findIn(const QString& name, const QStringList& folders) {
    for (const QString& dir : folders)
        if (const QString candidate = dir + QLatin1Char('/') + name; isExecutableFile(candidate))
            return candidate;
    return std::nullopt;
}

std::optional<QString> ClaudeCode::findTool(const QString& name, const QStringList& folders) {
    // PATH comes before the given folders. Empty entries are dropped, as each would turn into a
    // candidate directly under the root folder.
    return findIn(name, qEnvironmentVariable("PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts) + folders);
}

std::optional<QString> ClaudeCode::path() {
    const QString home = QDir::homePath();
    if (auto found = findTool(QStringLiteral("claude"),
                              {home + QStringLiteral("/.local/bin"), home + QStringLiteral("/.claude/local"),
                               QStringLiteral("/opt/homebrew/bin"), QStringLiteral("/usr/local/bin")}))
        return found;

    // Numeric order ranks 1.0.10 above 1.0.9, where a plain text comparison would do the opposite.
    // Sorted downwards, the newest extension is tried first.
    QCollator numeric;
    numeric.setNumericMode(true);
    for (const char* editor : {".vscode", ".cursor", ".windsurf", ".vscode-insiders"}) {
        const QString extensions =
            home + QLatin1Char('/') + QLatin1String(editor) + QStringLiteral("/extensions");
        // A missing folder gives an empty list, so an editor that is not installed is simply
        // passed over.
        QStringList entries = QDir(extensions).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        entries.removeIf(
            [](const QString& e) { return !e.startsWith(QStringLiteral("anthropic.claude-code-")); });
        std::sort(entries.begin(), entries.end(),
                  [&](const QString& a, const QString& b) { return numeric.compare(a, b) > 0; });
        for (const QString& entry : entries) {
            const QString candidate =
                extensions + QLatin1Char('/') + entry + QStringLiteral("/resources/native-binary/claude");
            // A version without the binary falls through to the next older one. The order of
            // editors outranks versions: any usable copy under .vscode is taken before one under
            // .cursor.
            if (isExecutableFile(candidate)) return candidate;
        }
    }
    return std::nullopt;
}

// Each option and its value are separate, adjacent entries, so the order matters. The stream-json
// output puts one record on each line, which the reading loop in ask() depends on. The prompt is
// not among the arguments: ask() sends it on standard input, out of the process list and clear of
// the limit on argument length.
QStringList ClaudeCode::arguments(std::string_view modelAlias) {
    return {QStringLiteral("-p"),
            QStringLiteral("--safe-mode"),
            QStringLiteral("--tools"),
            QString(),
            QStringLiteral("--strict-mcp-config"),
            QStringLiteral("--disable-slash-commands"),
            QStringLiteral("--no-session-persistence"),
            QStringLiteral("--effort"),
            QStringLiteral("low"),
            QStringLiteral("--model"),
            QString::fromUtf8(modelAlias.data(), qsizetype(modelAlias.size())),
            QStringLiteral("--system-prompt"),
            QString::fromUtf8(AI::system.data(), qsizetype(AI::system.size())),
            QStringLiteral("--output-format"),
            QStringLiteral("stream-json"),
            QStringLiteral("--verbose"),
            QStringLiteral("--include-partial-messages")};
}

// The strings and the callback are taken by value: they live in the coroutine's frame across each
// suspension, even if the caller passed temporaries.
QCoro::Task<AI::Answer> ClaudeCode::ask(std::string task, std::string text, std::string modelAlias,
                                        Partial partial, std::chrono::milliseconds watchdog) {
    const auto tool = path();
    if (!tool)
        co_return AI::Failure::api(
            "Claude Code was not found on this computer. Install it, or use a Claude API key.");

    auto p = std::make_unique<QProcess>();
    p->setProcessEnvironment(toolEnvironment());
    p->setWorkingDirectory(workFolder());
    ownProcessGroup(*p);
    p->setReadChannel(QProcess::StandardOutput);
    // Standard error is drained as it comes; only its end can hold the clue.
    ChildOutput output(p.get(), -1);
    // Connected before start(), so that early output or an early exit already has a listener.
    Wake wake;
    wake.on(p.get(), &QProcess::readyReadStandardOutput);
    wake.on(p.get(), &QProcess::finished);
    p->start(*tool, arguments(modelAlias));
    if (!co_await startedWithin(p.get(), std::chrono::milliseconds(30'000)))
        co_return AI::Failure::api("Could not start Claude Code: " + p->errorString().toStdString());

    // The task comes first, then the selection between text tags, which keeps the instruction
    // apart from the text it applies to.
    p->write(QByteArray::fromStdString(task + "\n\n<text>\n" + text + "\n</text>"));
    p->closeWriteChannel();

    bool timedOut = false;
    QTimer dog;
    dog.setSingleShot(true);
    // Does not leave the reading loop itself: ending the group makes the process finish, which
    // wakes the loop. The flag is set first, so that the exit is later reported as a timeout.
    QObject::connect(&dog, &QTimer::timeout, p.get(), [&] {
        if (p->state() == QProcess::NotRunning) return;
        timedOut = true;
        endGroup(*p);
    });
    // Counts from here, not from the launch, and output does not reset it: it limits the whole
    // run.
    dog.start(watchdog);

    std::string soFar;
    std::optional<Stream::CLILine::Result> result;
    bool unreadable = false;
    // Lines that Stream::cli does not recognise are skipped. The callback gets the whole text so
    // far, so the pieces "Hel" and "lo" arrive as "Hel" and then "Hello". A later result record
    // replaces an earlier one.
    auto take = [&](const QByteArray& raw) {
        const auto line = Stream::cli(stripLineEnd(raw));
        if (!line) return;
        if (const auto* piece = line->as<Stream::CLILine::Text>()) {
            soFar += piece->text;
            if (soFar.size() > kMostAnswer)
                unreadable = true;
            else if (partial)
                partial(soFar);
        } else if (const auto* r = line->as<Stream::CLILine::Result>()) {
            result = *r;
        }
    };
    for (;;) {
        // Complete lines are drained before the state is checked, so those printed just before the
        // exit are still read.
        while (!unreadable && p->canReadLine()) {
            // One byte above the bound tells the cases apart: a line of exactly 1048576 bytes,
            // line feed included, passes, while a longer one comes back as 1048577 and is refused.
            const QByteArray line = p->readLine(kMostLine + 1);
            if (line.size() > kMostLine)
                unreadable = true;
            else
                take(line);
        }
        // What is left unread holds no line feed: past the bound it is no line of ours.
        if (unreadable || p->bytesAvailable() > kMostLine) {
            unreadable = true;
            break;
        }
        if (p->state() == QProcess::NotRunning) break;
        co_await wake.next();
    }
    // Stopped before killGroup() waits, or the timer could fire meanwhile and start a second
    // ending of the group.
    dog.stop();
    if (unreadable) {
        co_await killGroup(p.get());
        co_return AI::Failure::unreadable();
    }
    // The last line may lack its line feed.
    if (const QByteArray rest = p->readAllStandardOutput(); !rest.isEmpty()) take(rest);
    // The last piece can push the answer over its bound too; the process has already ended, so
    // there is nothing to kill.
    if (unreadable) co_return AI::Failure::unreadable();

    // Checked before the timeout and the exit status: a complete answer counts even if the tool
    // then hung or was ended. The text comes from the result record, not from the collected
    // pieces.
    if (result && !result->isError) {
        std::string answer = Text::trimmed(result->text);
        if (!answer.empty()) co_return answer;
    }
    // Both tests are needed, as a tool may catch SIGTERM and exit normally.
    if (timedOut || p->exitStatus() != QProcess::NormalExit)
        co_return AI::Failure::api("Claude did not answer in time.");
    // The reason for a failure may be in an error result or on standard error, so both are
    // searched. The known causes are matched before the general first line, which would hide their
    // advice.
    const std::string clue = (result ? result->text : std::string()) + " " + utf8Text(output.error());
    if (clue.find("Not logged in") != std::string::npos || clue.find("/login") != std::string::npos)
        co_return AI::Failure::api("Claude is not signed in. Open Settings → Claude and press Sign in.");
    if (clue.find("unknown option") != std::string::npos)
        co_return AI::Failure::api("Your Claude Code is too old for this. Run “claude update”.");
    if (const std::string line = firstLine(clue); !line.empty())
        co_return AI::Failure::api("Claude: " + line);
    co_return AI::Failure::api("Claude Code stopped without an answer.");
}

// Nothing means the state could not be learned, which is different from false, a clear "not signed
// in".
QCoro::Task<std::optional<bool>> ClaudeCode::signedIn(std::chrono::milliseconds timeout) {
    const auto tool = path();
    if (!tool) co_return std::nullopt;
    // Built outside the co_await: g++ 12 mishandles a braced list inside it.
    const QStringList args{QStringLiteral("auth"), QStringLiteral("status"), QStringLiteral("--json")};
    const auto said = co_await execute(*tool, args, QByteArray(), timeout);
    if (!said) co_return std::nullopt;
    // With exceptions turned off, malformed output gives a discarded value, which is no object.
    // The exit code is not consulted: the JSON alone decides.
    const auto json = nlohmann::json::parse(said->out, nullptr, false);
    if (!json.is_object()) co_return std::nullopt;
    const auto it = json.find("loggedIn");
    // The type is checked first because get() throws on a value that is not a boolean.
    if (it == json.end() || !it->is_boolean()) co_return std::nullopt;
    co_return it->get<bool>();
}

Outcome ClaudeCode::login() {
    const auto tool = path();
    if (!tool) return QStringLiteral("Claude Code was not found on this computer");
    QProcess p;
    p.setProgram(*tool);
    p.setArguments({QStringLiteral("auth"), QStringLiteral("login")});
    p.setProcessEnvironment(toolEnvironment());
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    // Done means only that the tool started, not that the user signed in; signedIn() can tell that
    // later. The detached process outlives this QProcess, and its output goes to the null device.
    if (p.startDetached()) return Done{};
    return QStringLiteral("Claude Code could not be started (%1)").arg(p.errorString());
}
