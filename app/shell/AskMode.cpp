/*
 * Turns one request on standard input into lines of text on standard output, running an event loop
 * only while the answer is awaited. The input is read first, then the services are built on the
 * stack and lent to a coroutine, whose result is printed. Success and failure go through the same
 * formatter, which picks the line format by action. Escaping for a terminal comes last, on the
 * finished text.
 */
#include "shell/AskMode.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <optional>
#include <unistd.h>

#include "claude/ClaudeClient.h"
#include "services/Secrets.h"
#include "services/ServerText.h"
#include "services/SettingsStore.h"
#include "text/Text.h"

namespace {

// The first item is told by its address, not its value, so an empty item still gets its space:
// {"Event:", "Lunch", "2026-03-05 14:00:00 +0000", ""} ends in a space before the line break.
std::string line(std::initializer_list<std::string> items) {
    std::string out;
    for (const auto& item : items) {
        if (&item != items.begin()) out += ' ';
        out += item;
    }
    return out + '\n';
}

// Standard input to its end, or nothing once it holds more than a request may carry: the
// rest is left unread, so an endless input costs no memory.
std::optional<std::string> readStandardInput() {
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n > 0) {
            bytes.append(buffer, size_t(n));
            // Checked after the append, so the string can pass the limit by up to one buffer
            // (65536 bytes); input of exactly the limit is accepted.
            if (bytes.size() > ClaudeClient::kMaxInputBytes) return std::nullopt;
        } else if (n == 0 || errno != EINTR) {
            // A read error other than EINTR ends the loop just as end of input does, and the bytes
            // read so far become the text.
            break;
        }
    }
    return Text::sanitize(bytes);
}

} // namespace

std::string AskMode::instant(Instant t) {
    // Rounds towards the past, also before 1970: half a second before the epoch prints as
    // 23:59:59, not 00:00:00.
    const std::time_t seconds =
        std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(t));
    std::tm tm{};
    gmtime_r(&seconds, &tm);
    char buffer[40];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S +0000", &tm);
    return buffer;
}

std::string AskMode::output(Action action, const AI::Answer& answer) {
    if (!answer) return line({"FAILED:", answer.error().message()});
    const std::string& text = answer.value();
    if (action == Action::aiReply) {
        std::string out;
        int n = 0;
        for (const auto& reply : AI::replies(text))
            out += "Reply " + std::to_string(++n) + ": " + reply + "\n";
        return out;
    }
    if (action == Action::aiExtract) {
        const auto found = AI::extracted(text);
        // The raw answer is printed, so text that does not parse is not lost.
        if (!found) return line({"UNREADABLE:", text});
        std::string out;
        for (const auto& e : found->events)
            out += line({"Event:", e.title, instant(e.start), e.allDay ? "(all day)" : ""});
        for (const auto& t : found->tasks)
            out += line({"To-do:", t.title, t.due ? instant(*t.due) : "(no date)"});
        for (const auto& c : found->contacts)
            out += line({"Contact:", c.name, c.email, c.phone});
        // Empty when all three lists are empty.
        return out;
    }
    return line({text});
}

// The coroutine holds access by reference, so the caller keeps the services alive until the task
// ends; text is its own copy.
QCoro::Task<std::string> AskMode::answer(const ClaudeAccess& access, Action action, std::string text,
                                         Instant now) {
    const auto task = AI::task(action, ClaudeClient::language(), now);
    if (!task) co_return output(action, AI::Failure::unreadable());
    const Model model = ClaudeClient::model(action, access.settings);
    const auto result = co_await ClaudeClient::ask(access, *task, std::move(text), true, model);
    co_return output(action, result);
}

std::string AskMode::forTerminal(const std::string& out) {
    return ServerText::visible(QString::fromStdString(out)).toStdString();
}

int AskMode::run(int argc, char** argv, Action action) {
    // Standard error stays silent: Qt's own warnings would mix with what scripts read.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    auto text = readStandardInput();
    if (!text) {
        const std::string out = output(action, AI::Failure::tooLong());
        std::fwrite(out.data(), 1, out.size(), stdout);
        return 0;
    }
    // Must exist before the network manager and the wait below, which need its event loop.
    QCoreApplication app(argc, argv);
    SettingsStore settings;
    KeychainSecrets secrets;
    QNetworkAccessManager network;
    const ClaudeAccess access{settings, secrets, network};
    std::string out = QCoro::waitFor(answer(access, action, std::move(*text), Instants::now()));
    // A terminal would obey an escape sequence in the answer (set the clipboard, clear the
    // screen); a pipe gets the bytes as they came.
    if (::isatty(STDOUT_FILENO)) out = forTerminal(out);
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
    return 0;
}
