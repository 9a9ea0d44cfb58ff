#include "claude/ClaudeClient.h"

#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QProcess>

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "ai/Redact.h"
#include "ai/Stream.h"
#include "text/Text.h"
#include "claude/APIKey.h"
#include "claude/Wake.h"
#include "services/SettingsStore.h"

namespace {

bool isExecutableFile(const QString& path) {
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

std::string utf8Text(const QByteArray& bytes) {
    return Text::sanitize(std::string_view(bytes.constData(), size_t(bytes.size())));
}

QByteArray bytes(std::string_view s) {
    return QByteArray(s.data(), qsizetype(s.size()));
}

std::string lineOf(QByteArray raw) {
    while (raw.endsWith('\n') || raw.endsWith('\r'))
        raw.chop(1);
    return utf8Text(raw);
}

// Restores the placeholders and, when asked, the selection's own edges.
std::string finish(const std::string& answer, const Redact::Map& map, bool keepEdges,
                   const std::string& selection) {
    std::string restored = map.empty() ? answer : Redact::restore(answer, map);
    return keepEdges ? AI::keepEdges(selection, restored) : restored;
}

// Deletes the reply when the request ends, unless the network manager went first and
// took its replies along.
struct ReplyGuard {
    QPointer<QNetworkReply> reply;
    ~ReplyGuard() {
        if (reply) reply->deleteLater();
    }
};

// The request body, readable once. Qt's HTTP/1 layer quietly sends a POST again when the
// connection closes before any response byte; a body that cannot be rewound turns that
// second (paid) request into an error.
class OneShotBody : public QIODevice {
  public:
    explicit OneShotBody(QByteArray data) : data_(std::move(data)) { open(QIODevice::ReadOnly); }
    bool isSequential() const override { return true; }
    bool reset() override { return false; }
    qint64 bytesAvailable() const override { return data_.size() - at_ + QIODevice::bytesAvailable(); }

  protected:
    qint64 readData(char* into, qint64 max) override {
        const qint64 n = std::min(max, data_.size() - at_);
        std::memcpy(into, data_.constData() + at_, size_t(n));
        at_ += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

  private:
    QByteArray data_;
    qint64 at_ = 0;
};

} // namespace

AIProvider ClaudeClient::provider(const ClaudeAccess& access) {
    if (const auto stored = access.settings.text(SettingKeys::of(SettingKeys::aiProvider)))
        if (const auto p = parse<AIProvider>(stored->toStdString())) return *p;
    const bool tool = ClaudeCode::path().has_value();
    return AIProviders::rule(tool, tool && APIKey::read(access.secrets));
}

std::string ClaudeClient::language() {
    const QLocale::Language lang = QLocale::system().language();
    if (lang == QLocale::AnyLanguage || lang == QLocale::C) return "English";
    const QString name = QLocale::languageToString(lang);
    return name.isEmpty() ? std::string("English") : name.toStdString();
}

Model ClaudeClient::model(std::optional<Action> action, const SettingsStore& settings) {
    const bool quick = action && Model::isQuick(*action);
    const auto stored = settings.text(SettingKeys::of(quick ? SettingKeys::quickModel : SettingKeys::writeModel));
    if (stored)
        if (const auto m = Model::parse(stored->toStdString())) return *m;
    return quick ? Model::haiku : Model::opus;
}

std::optional<QString> ClaudeClient::antPath() {
    const QString home = QDir::homePath();
    for (const QString& candidate :
         {QStringLiteral("/opt/homebrew/bin/ant"), QStringLiteral("/usr/local/bin/ant"),
          home + QStringLiteral("/.local/bin/ant"), home + QStringLiteral("/bin/ant")})
        if (isExecutableFile(candidate)) return candidate;
    return std::nullopt;
}

bool ClaudeClient::hasCredentials(const ClaudeAccess& access) {
    if (provider(access) == AIProvider::claudeCode) return ClaudeCode::path().has_value();
    return APIKey::read(access.secrets).has_value() || antPath().has_value();
}

QCoro::Task<std::optional<std::string>> ClaudeClient::signInToken(std::chrono::milliseconds timeout) {
    const auto tool = antPath();
    if (!tool) co_return std::nullopt;
    auto p = std::make_unique<QProcess>();
    // Standard error is never read, so it must not fill a pipe and stall the tool.
    p->setStandardErrorFile(QProcess::nullDevice());
    p->start(*tool,
             {QStringLiteral("auth"), QStringLiteral("print-credentials"), QStringLiteral("--access-token")});
    // Nothing is fed to the tool: it reads end of file at once instead of an open pipe that
    // would hold it until the time limit.
    p->closeWriteChannel();
    if (!co_await startedWithin(p.get(), timeout)) co_return std::nullopt;
    // Bounded, so a tool that hangs cannot hold a request forever.
    if (!co_await endedWithin(p.get(), timeout)) {
        p->kill();
        co_await endedWithin(p.get(), std::chrono::milliseconds(1000));
        co_return std::nullopt;
    }
    if (p->exitStatus() != QProcess::NormalExit || p->exitCode() != 0) co_return std::nullopt;
    const QByteArray out = p->readAllStandardOutput();
    if (!Text::isValidUtf8(std::string_view(out.constData(), size_t(out.size())))) co_return std::nullopt;
    std::string token = Text::trimmed(std::string_view(out.constData(), size_t(out.size())));
    if (token.empty()) co_return std::nullopt;
    co_return token;
}

Result<QUrl, std::string> ClaudeClient::endpoint(const SettingsStore& settings) {
    const QString host =
        settings.text(QString::fromLatin1(kHostKey)).value_or(QString::fromLatin1(kDefaultHost));
    QUrl url(host.trimmed());
    if (!url.isValid() || url.host().isEmpty())
        return std::string("Could not reach Claude: the Messages host setting is not a web address.");
    const QString scheme = url.scheme().toLower();
    const QHostAddress address(url.host());
    const bool loopback =
        url.host() == QStringLiteral("localhost") || (!address.isNull() && address.isLoopback());
    if (scheme != QStringLiteral("https") && !(scheme == QStringLiteral("http") && loopback))
        return std::string("Could not reach Claude: the Messages host must use https.");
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
    if (Text::length(text) > AI::maxInput) co_return AI::Failure::tooLong();

    const std::string selection = text;
    Redact::Map map;
    if (access.settings.boolean(QStringLiteral("redactSecrets")) != false) {
        auto redacted =
            Redact::apply(text, access.settings.boolean(QStringLiteral("redactPersonal")).value_or(false));
        text = std::move(redacted.text);
        map = std::move(redacted.map);
    }
    if (!map.empty()) task += " Keep placeholders such as " + map.begin()->first + " exactly as written.";

    Partial shown;
    if (partial)
        shown = [map, partial](const std::string& soFar) {
            partial(map.empty() ? soFar : Redact::restore(soFar, map));
        };

    if (provider(access) == AIProvider::claudeCode) {
        auto answer =
            co_await ClaudeCode::ask(task, text, std::string(model.alias()), shown, access.watchdog);
        if (!answer) co_return answer;
        co_return finish(answer.value(), map, keepEdges, selection);
    }

    const auto url = endpoint(access.settings);
    if (!url) co_return AI::Failure::api(url.error());

    QNetworkRequest request(url.value());
    request.setTransferTimeout(int(access.timeout.count()));
    // A redirect would carry the credential to wherever it points.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setRawHeader("content-type", "application/json");
    request.setRawHeader("anthropic-version", bytes(AI::apiVersion));
    QByteArray betas;
    for (const auto beta : AI::betas)
        betas += (betas.isEmpty() ? "" : ",") + bytes(beta);
    request.setRawHeader("anthropic-beta", betas);
    const auto missing = [] {
        return AI::Failure::api(
            "Add a Claude API key in Settings → Claude, or connect your Claude sign-in instead.");
    };
    if (const auto key = APIKey::read(access.secrets)) {
        request.setRawHeader("x-api-key", key->toUtf8());
    } else {
        if (!antPath()) co_return missing();
        // The connection and its TLS handshake open while the tool runs; nothing is sent
        // before a token is there.
        if (url.value().scheme() == QStringLiteral("https"))
            access.network.connectToHostEncrypted(url.value().host(), quint16(url.value().port(443)));
        else
            access.network.connectToHost(url.value().host(), quint16(url.value().port(80)));
        const auto token = co_await signInToken(access.tokenTimeout);
        if (!token) co_return missing();
        request.setRawHeader("authorization", "Bearer " + QByteArray::fromStdString(*token));
    }

    const std::string body = AI::body(task, text, true, model.id());
    request.setHeader(QNetworkRequest::ContentLengthHeader, qint64(body.size()));
    request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    auto upload = std::make_unique<OneShotBody>(QByteArray::fromStdString(body));
    QPointer<QNetworkReply> reply(access.network.post(request, upload.get()));
    upload.release()->setParent(reply.data());
    const ReplyGuard owned{reply};
    Wake wake;
    wake.on(reply.data(), &QNetworkReply::readyRead);
    wake.on(reply.data(), &QNetworkReply::metaDataChanged);
    wake.on(reply.data(), &QNetworkReply::finished);

    std::string soFar;
    std::optional<std::string> stop;
    auto status = [&]() -> int { return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(); };
    for (;;) {
        if (status() == 200) {
            while (reply->canReadLine()) {
                const std::string line = lineOf(reply->readLine());
                if (auto piece = Stream::apiText(line)) {
                    soFar += *piece;
                    if (shown) shown(soFar);
                    // The caller's callback may have torn down the network.
                    if (!reply)
                        co_return AI::Failure::api("Could not reach Claude: the request was cancelled.");
                } else if (auto reason = Stream::apiStop(line)) {
                    stop = *reason;
                } else if (auto message = Stream::apiError(line)) {
                    reply->abort();
                    co_return AI::Failure::api(*message);
                }
            }
        }
        if (reply->isFinished()) break;
        co_await wake.next();
        if (!reply) co_return AI::Failure::api("Could not reach Claude: the request was cancelled.");
    }

    const int code = status();
    const auto unreachable = [&]() {
        // A transfer time-out shows up as a cancelled operation; a body that could not be
        // sent again, as a connection the server closed.
        const std::string why = reply->error() == QNetworkReply::OperationCanceledError
                                    ? std::string("the request timed out.")
                                : reply->error() == QNetworkReply::ContentReSendError
                                    ? std::string("the connection closed before the answer was complete.")
                                    : reply->errorString().toStdString();
        return AI::Failure::api("Could not reach Claude: " + why);
    };
    if (code == 0) co_return unreachable();
    if (!reply->isOpen()) co_return unreachable();
    if (code != 200) {
        auto answer = AI::reply(utf8Text(reply->readAll()), code);
        if (!answer) co_return answer;
        co_return finish(answer.value(), map, keepEdges, selection);
    }
    // A last line without its line feed.
    if (const QByteArray rest = reply->readAll(); !rest.isEmpty()) {
        const std::string line = lineOf(rest);
        if (auto piece = Stream::apiText(line))
            soFar += *piece;
        else if (auto reason = Stream::apiStop(line))
            stop = *reason;
        else if (auto message = Stream::apiError(line))
            co_return AI::Failure::api(*message);
    }
    // Without a stop reason the stream was cut short: a partial answer must not pass for a
    // whole one and replace the selection.
    if (!stop) {
        if (reply->error() != QNetworkReply::NoError) co_return unreachable();
        co_return AI::Failure::api(
            "Could not reach Claude: the connection closed before the answer was complete.");
    }
    if (stop == "refusal") co_return AI::Failure::refused();
    if (stop == "max_tokens") co_return AI::Failure::cutOff();
    const std::string answer = Text::trimmed(soFar);
    if (answer.empty()) co_return AI::Failure::unreadable();
    co_return finish(answer, map, keepEdges, selection);
}
