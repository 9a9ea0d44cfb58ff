#include "claude/ClaudeClient.h"

#include <QDir>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QProcess>

#include <algorithm>
#include <memory>
#include <utility>

#include <csignal>
#include <unistd.h>

#include "ai/Redact.h"
#include "ai/Stream.h"
#include "base/ChildOutput.h"
#include "base/Wake.h"
#include "model/SettingRead.h"
#include "services/APIKey.h"
#include "services/Https.h"
#include "services/ServerText.h"
#include "services/SettingsStore.h"
#include "text/Text.h"

namespace {

std::string utf8Text(const QByteArray& bytes) {
    return Text::sanitize(std::string_view(bytes.constData(), size_t(bytes.size())));
}

QByteArray bytes(std::string_view s) {
    return QByteArray(s.data(), qsizetype(s.size()));
}

// Restores the placeholders and, when asked, the selection's own edges.
std::string finish(const std::string& answer, const Redact::Map& map, bool keepEdges,
                   const std::string& selection) {
    std::string restored = map.empty() ? answer : Redact::restore(answer, map);
    return keepEdges ? AI::keepEdges(selection, restored) : restored;
}

// White space the tool may print around its token.
constexpr qsizetype kTokenRoom = 1024;

// Bounds of what the Messages interface may send back.
constexpr qint64 kMaxLine = 1 << 20;
constexpr qint64 kMaxBody = 1 << 20;
constexpr size_t kMaxAnswer = 1 << 20;

// A header field that carries the credential, and the secret in it that must never be shown.
struct Credential {
    QByteArray name;
    QByteArray value;
    std::string secret;
};

// The stored API key, else the sign-in token the `ant` tool gives; nothing when neither is
// there. The only place that reads a credential for a request.
QCoro::Task<std::optional<Credential>> credential(const ClaudeAccess& access) {
    if (const auto key = co_await APIKey::read(access.secrets))
        co_return Credential{"x-api-key", key->toUtf8(), key->toStdString()};
    if (!ClaudeClient::antPath()) co_return std::nullopt;
    const auto token = co_await ClaudeClient::signInToken(access.tokenTimeout);
    if (!token) co_return std::nullopt;
    co_return Credential{"authorization", "Bearer " + QByteArray::fromStdString(*token), *token};
}

QNetworkRequest messagesRequest(const QUrl& url, const Credential& credential) {
    QNetworkRequest request(url);
    request.setRawHeader("content-type", "application/json");
    request.setRawHeader("anthropic-version", bytes(AI::apiVersion));
    QByteArray betas;
    for (const auto beta : AI::betas)
        betas += (betas.isEmpty() ? "" : ",") + bytes(beta);
    request.setRawHeader("anthropic-beta", betas);
    request.setRawHeader(credential.name, credential.value);
    return request;
}

// Why an exchange that ended early gave no answer.
AI::Failure unreachable(const Https::Exchange& exchange, std::chrono::milliseconds deadline) {
    if (exchange.trouble() == Https::Trouble::tooLarge) return AI::Failure::unreadable();
    Https::Wording wording;
    wording.overdue = QStringLiteral("the answer did not come within %1 seconds")
                          .arg(std::chrono::duration_cast<std::chrono::seconds>(deadline).count());
    // The plain() that every failure passes makes it fit to show, the credential hidden.
    return AI::Failure::api("Could not reach Claude: " +
                            Https::reason(exchange, wording, QStringLiteral(".")).toStdString());
}

// The answer text of a streamed reply, read line by line.
QCoro::Task<AI::Answer> streamed(Https::Exchange& exchange, const ClaudeClient::Partial& shown,
                                 std::chrono::milliseconds deadline) {
    std::string soFar;
    std::optional<std::string> stop;
    while (const auto raw = co_await exchange.line()) {
        const std::string line = utf8Text(*raw);
        if (auto piece = Stream::apiText(line)) {
            soFar += *piece;
            if (soFar.size() > kMaxAnswer) co_return AI::Failure::unreadable();
            // The caller's callback may tear down the network; the next line then says so.
            if (shown) shown(soFar);
        } else if (auto reason = Stream::apiStop(line)) {
            stop = *reason;
        } else if (auto message = Stream::apiError(line)) {
            exchange.abort();
            co_return AI::Failure::api(*message);
        }
    }
    if (exchange.trouble()) co_return unreachable(exchange, deadline);
    // Without a stop reason the stream was cut short: a partial answer must not pass for a
    // whole one and replace the selection.
    if (!stop)
        co_return AI::Failure::api(
            "Could not reach Claude: the connection closed before the answer was complete.");
    if (stop == "refusal") co_return AI::Failure::refused();
    if (stop == "max_tokens") co_return AI::Failure::cutOff();
    std::string answer = Text::trimmed(soFar);
    if (answer.empty()) co_return AI::Failure::unreadable();
    co_return answer;
}

// A reply read whole: an error, or an answer sent as one JSON object instead of a stream.
QCoro::Task<AI::Answer> whole(Https::Exchange& exchange, int status, std::chrono::milliseconds deadline) {
    const auto body = co_await exchange.body();
    if (!body) co_return unreachable(exchange, deadline);
    co_return AI::reply(utf8Text(*body), status);
}

// A failure as one short line of plain text: no control or format characters (line
// breaks, escapes, NUL, bidirectional overrides), cut to a few hundred characters, and
// never the credential, should the server have echoed it, however broken up.
AI::Answer plain(AI::Answer answer, const std::string& secret) {
    if (answer) return answer;
    const auto* api = answer.error().as<AI::Failure::Api>();
    if (!api) return answer;
    return AI::Failure::api(
        ServerText::shown(QString::fromStdString(api->text), QString::fromStdString(secret)).toStdString());
}

// One request to the Messages interface: the answer as it came, placeholders still in it.
QCoro::Task<AI::Answer> messages(const ClaudeAccess& access, const std::string& task, const std::string& text,
                                 const Model& model, const ClaudeClient::Partial& shown) {
    const auto url = ClaudeClient::endpoint(access.settings);
    if (!url) co_return AI::Failure::api(url.error());
    const auto key = co_await credential(access);
    if (!key)
        co_return AI::Failure::api(
            "Add a Claude API key in Settings → Claude, or connect your Claude sign-in instead.");

    const Https::Limits limits{access.timeout, access.deadline, kMaxLine, kMaxBody};
    Https::Exchange exchange(access.network, messagesRequest(url.value(), *key), "POST",
                             QByteArray::fromStdString(AI::body(task, text, true, model.id())), limits);
    const int status = co_await exchange.head();
    if (exchange.trouble()) co_return plain(unreachable(exchange, access.deadline), key->secret);
    const bool stream = status == 200 && !exchange.header("content-type").toLower().contains("json");
    // Not a conditional expression: g++ 12 destroys a co_await inside one twice.
    AI::Answer answer = AI::Failure::unreadable();
    if (stream)
        answer = co_await streamed(exchange, shown, access.deadline);
    else
        answer = co_await whole(exchange, status, access.deadline);
    co_return plain(std::move(answer), key->secret);
}
} // namespace

QCoro::Task<AIProvider> ClaudeClient::provider(const ClaudeAccess& access) {
    if (const auto chosen = BriselModel::readStored<Setting::aiProvider>(access.settings)) co_return *chosen;
    const bool tool = ClaudeCode::path().has_value();
    // Without the tool the key does not matter: no need to ask the keyring.
    if (!tool) co_return AIProviders::rule(false, false);
    co_return AIProviders::rule(true, co_await APIKey::has(access.secrets));
}

std::string ClaudeClient::language() {
    const QLocale::Language lang = QLocale::system().language();
    if (lang == QLocale::AnyLanguage || lang == QLocale::C) return "English";
    const QString name = QLocale::languageToString(lang);
    return name.isEmpty() ? std::string("English") : name.toStdString();
}

Model ClaudeClient::model(std::optional<Action> action, const SettingsStore& settings) {
    const bool quick = action && Model::isQuick(*action);
    return quick ? BriselModel::read<Setting::quickModel>(settings)
                 : BriselModel::read<Setting::writeModel>(settings);
}

// Never on PATH: another program of the same name (Apache Ant installs /usr/bin/ant) would be
// run with the sign-in arguments on every request.
std::optional<QString> ClaudeClient::antPath() {
    const QString home = QDir::homePath();
    return ClaudeCode::findIn(QStringLiteral("ant"),
                              {QStringLiteral("/opt/homebrew/bin"), QStringLiteral("/usr/local/bin"),
                               home + QStringLiteral("/.local/bin"), home + QStringLiteral("/bin")});
}

QCoro::Task<bool> ClaudeClient::hasCredentials(ClaudeAccess access) {
    const AIProvider chosen = co_await provider(access);
    if (chosen == AIProvider::claudeCode) co_return ClaudeCode::path().has_value();
    const bool keyStored = co_await APIKey::has(access.secrets);
    co_return keyStored || antPath().has_value();
}

QCoro::Task<std::optional<std::string>> ClaudeClient::signInToken(std::chrono::milliseconds timeout) {
    const auto tool = antPath();
    if (!tool) co_return std::nullopt;
    auto p = std::make_unique<QProcess>();
    // Standard error is never read, so it must not fill a pipe and stall the tool.
    p->setStandardErrorFile(QProcess::nullDevice());
    // A group of its own, so that the limit ends the tool's children too: one left holding
    // standard output would keep the answer waiting for it.
    p->setChildProcessModifier([] { ::setpgid(0, 0); });
    // Read as it comes: a tool printing without end is ended once it passes any token's size.
    QProcess* raw = p.get();
    ChildOutput output(raw, qsizetype(kMostTokenBytes) + kTokenRoom, [raw] {
        if (const qint64 group = raw->processId(); group > 0) ::kill(pid_t(-group), SIGKILL);
    });
    p->start(*tool,
             {QStringLiteral("auth"), QStringLiteral("print-credentials"), QStringLiteral("--access-token")});
    // Nothing is fed to the tool: it reads end of file at once instead of an open pipe that
    // would hold it until the time limit.
    p->closeWriteChannel();
    if (!co_await startedWithin(p.get(), timeout)) co_return std::nullopt;
    // Bounded, so a tool that hangs cannot hold a request forever.
    const qint64 group = p->processId();
    if (!co_await endedWithin(p.get(), timeout)) {
        if (group > 0) ::kill(pid_t(-group), SIGKILL);
        p->kill();
        co_await endedWithin(p.get(), std::chrono::milliseconds(1000));
        co_return std::nullopt;
    }
    const QByteArray out = output.out();
    if (output.over() || p->exitStatus() != QProcess::NormalExit || p->exitCode() != 0)
        co_return std::nullopt;
    if (!Text::isValidUtf8(std::string_view(out.constData(), size_t(out.size())))) co_return std::nullopt;
    std::string token = Text::trimmed(std::string_view(out.constData(), size_t(out.size())));
    // It travels as one header line: no real token is longer, or holds a control character.
    if (token.empty() || token.size() > kMostTokenBytes) co_return std::nullopt;
    if (std::any_of(token.begin(), token.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }))
        co_return std::nullopt;
    co_return token;
}

Result<QUrl, std::string> ClaudeClient::endpoint(const SettingsStore& settings) {
    const QString host = settings.text(QString::fromLatin1(kHostKey), kMostHostBytes)
                             .value_or(QString::fromLatin1(kDefaultHost));
    QUrl url(host.trimmed());
    if (!url.isValid() || url.host().isEmpty())
        return std::string("Could not reach Claude: the Messages host setting is not a web address.");
    if (!Https::allowed(url)) return std::string("Could not reach Claude: the Messages host must use https.");
    QString path = url.path();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path + QStringLiteral("/v1/messages"));
    url.setQuery(QString());
    url.setFragment(QString());
    return url;
}

QCoro::Task<AI::Answer> ClaudeClient::ask(const ClaudeAccess& access, std::string task, std::string text,
                                          bool keepEdges, Model model, Partial partial) {
    if (text.size() > ClaudeClient::kMaxInputBytes || Text::length(text) > AI::maxInput)
        co_return AI::Failure::tooLong();

    const std::string selection = text;
    Redact::Map map;
    if (BriselModel::read<Setting::redactSecrets>(access.settings)) {
        auto redacted = Redact::apply(text, BriselModel::read<Setting::redactPersonal>(access.settings));
        // Part of a redaction would send whatever the pattern that gave up did not reach.
        if (!redacted) co_return AI::Failure::api(std::string(ClaudeClient::kUnredactable));
        text = std::move(redacted->text);
        map = std::move(redacted->map);
    }
    if (!map.empty()) task += " Keep placeholders such as " + map.begin()->first + " exactly as written.";

    Partial shown;
    if (partial)
        shown = [map, partial](const std::string& soFar) {
            partial(map.empty() ? soFar : Redact::restore(soFar, map));
        };

    AI::Answer answer = AI::Failure::unreadable();
    if (co_await provider(access) == AIProvider::claudeCode)
        answer = plain(
            co_await ClaudeCode::ask(task, text, std::string(model.alias()), shown, access.watchdog), {});
    else
        answer = co_await messages(access, task, text, model, shown);
    if (!answer) co_return answer;
    co_return finish(answer.value(), map, keepEdges, selection);
}
