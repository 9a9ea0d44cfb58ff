/*
 * Turns a feedback report into one HTTP POST, and the result of that POST into either success or a
 * single line to display. endpoint() checks the settings and yields the URL, body() builds the
 * JSON, and send() posts it and sorts the reply by status; they share no state, so a caller can
 * stop at endpoint()'s error text before building anything. body() does not call ready(), so that
 * check is the caller's. The system details arrive at includeLabel() and body() as finished text,
 * and passing the same string to both keeps the label true to what is sent.
 */
#include "features/FeedbackReport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QSysInfo>
#include <QTextBoundaryFinder>

#include "base/Version.h"
#include "services/ServerText.h"

namespace {

// The last resort wherever no better text exists: a reply head over the limit, a refusal whose
// body could not be read, or one without a usable "error" string.
const QString kFixed = QStringLiteral("Couldn't send. Check your connection and try again.");

// Counts what a reader sees as characters, not UTF-16 units: an "e" followed by a combining accent
// is 1. toNextBoundary() gives -1 at the end, which stops the loop; empty text gives 0.
qsizetype characters(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype n = 0;
    while (finder.toNextBoundary() > 0)
        ++n;
    return n;
}

QString sentence(QString text) {
    if (!text.endsWith(QLatin1Char('.'))) text += QLatin1Char('.');
    return text;
}

// Why an exchange that ended before a reply's head sent nothing we know of.
QString unreachable(const Https::Exchange& exchange) {
    if (exchange.trouble() == Https::Trouble::tooLarge) return kFixed;
    Https::Wording wording;
    wording.silent = wording.overdue = QStringLiteral("the feedback service did not answer in time");
    wording.resent = QStringLiteral("the connection closed before the feedback service answered");
    // If shown() leaves nothing, the line would read "Couldn't send: ." so the fixed sentence
    // takes its place.
    const QString why = ServerText::shown(Https::reason(exchange, wording));
    return why.isEmpty() ? kFixed : sentence(QStringLiteral("Couldn't send: ") + why);
}

QString settingProblem(const char* key, const char* what) {
    return QStringLiteral("Reports cannot be sent: the setting \"%1\" %2.")
        .arg(QString::fromLatin1(key), QString::fromLatin1(what));
}

} // namespace

// Both results must stay null-terminated literals: body() reads them through data() without
// passing a length.
std::string_view FeedbackReport::name(Kind kind) {
    return kind == Kind::bug ? "bug" : "feature";
}

// Filled by position, so the order must match the fields of SystemDetails. An unset environment
// variable arrives as an empty string, which text() replaces.
FeedbackReport::SystemDetails FeedbackReport::SystemDetails::current() {
    return {QSysInfo::prettyProductName(), QSysInfo::kernelVersion(), QSysInfo::currentCpuArchitecture(),
            qEnvironmentVariable("XDG_CURRENT_DESKTOP"), qEnvironmentVariable("XDG_SESSION_TYPE")};
}

QString FeedbackReport::SystemDetails::text() const {
    // From the environment: kept short and on one line.
    const auto part = [](const QString& value, const QString& unknown) {
        const QString line = oneLine(value, 60);
        return line.isEmpty() ? unknown : line;
    };
    // One arg() call with all five values fills the markers in a single pass, so a "%1" inside a
    // value from the environment stays as it is.
    return QStringLiteral("%1, Linux %2, %3, %4 desktop, %5 session")
        .arg(part(distribution, QStringLiteral("Linux")), part(kernel, QStringLiteral("(unknown version)")),
             part(architecture, QStringLiteral("unknown architecture")),
             part(desktop, QStringLiteral("unknown")), part(session, QStringLiteral("unknown")));
}

QString FeedbackReport::appVersion() {
    return Version::current();
}

QString FeedbackReport::includeLabel(const QString& appName, const QString& version, const QString& details) {
    return QStringLiteral("Include %1 %2 and system details (%3)").arg(appName, version, details);
}

// The e-mail is tested untrimmed: a lone space is not empty and has no "@", so it fails. " abcd "
// fails as well, having 4 characters once trimmed.
bool FeedbackReport::ready(const Report& report) {
    return characters(report.finding.trimmed()) >= 5 && characters(report.desired.trimmed()) >= 5 &&
           (report.email.isEmpty() || report.email.contains(QLatin1Char('@')));
}

QByteArray FeedbackReport::body(const QString& appId, const Report& report, const QString& version,
                                const QString& details) {
    QString finding = report.finding.trimmed();
    // Appended after trimming, so the blank line before the dash survives. The details become part
    // of the finding and have no field of their own.
    if (report.includeDetails) finding += QStringLiteral("\n\n— ") + details;
    const QJsonObject o{{QStringLiteral("appId"), appId},
                        {QStringLiteral("appVersion"), version},
                        {QStringLiteral("type"), QString::fromLatin1(name(report.kind).data())},
                        {QStringLiteral("finding"), finding},
                        {QStringLiteral("desired"), report.desired.trimmed()},
                        {QStringLiteral("email"), report.email.trimmed()}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

Result<QUrl, QString> FeedbackReport::endpoint(const QString& baseAddress, const QString& appId) {
    const QString base = baseAddress.trimmed();
    if (base.isEmpty()) return settingProblem("feedbackBaseURL", "is not set");
    if (appId.trimmed().isEmpty()) return settingProblem("feedbackAppId", "is not set");
    QUrl url(base, QUrl::StrictMode);
    if (!Https::allowed(url) || url.hasQuery() || url.hasFragment() || !url.userInfo().isEmpty())
        return settingProblem("feedbackBaseURL", "is not an https address");
    QString path = url.path();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path + QStringLiteral("/feedback"));
    return url;
}

Https::Limits FeedbackReport::limits() {
    Https::Limits l;
    l.silence = std::chrono::seconds(20);
    l.overall = std::chrono::seconds(20);
    l.body = 64 << 10;
    l.line = 64 << 10;
    return l;
}

// The URL and body are taken by value because the coroutine suspends and its frame must own them;
// the network manager is only referenced and has to outlive the task.
QCoro::Task<Outcome> FeedbackReport::send(QNetworkAccessManager& network, QUrl url, QByteArray body,
                                          Https::Limits limits) {
    QNetworkRequest request(url);
    request.setRawHeader("Content-Type", "application/json");
    Https::Exchange exchange(network, request, "POST", body, limits);
    const int status = co_await exchange.head();
    if (status == 0) co_return unreachable(exchange);
    if (status >= 200 && status <= 299) co_return Done{};
    // Anything else, a redirect included, is a refusal; its body may say why.
    const auto reply = co_await exchange.body();
    if (!reply) co_return kFixed;
    // Malformed JSON gives a null document, so `error` stays undefined and the fixed line is
    // shown. A 400 with {"error":"Unknown app"} shows "Unknown app".
    const QJsonDocument json = QJsonDocument::fromJson(*reply);
    const QJsonValue error = json.isObject() ? json.object().value(QStringLiteral("error")) : QJsonValue();
    // The service's own words: one line, its overrides and controls shown as escapes.
    const QString message = error.isString() ? ServerText::shown(error.toString()) : QString();
    co_return message.isEmpty() ? kFixed : message;
}

QString FeedbackReport::oneLine(const QString& text, qsizetype max) {
    QString out;
    out.reserve(std::min(text.size(), max + 1));
    bool blank = false;
    for (const QChar c : text) {
        if (c.isSpace() || c.category() == QChar::Other_Control || c.category() == QChar::Other_Format) {
            // A blank is only remembered here and written before the next visible character, so
            // leading and trailing runs vanish and inner ones shrink to one space.
            blank = !out.isEmpty();
            continue;
        }
        if (blank) out += QLatin1Char(' ');
        blank = false;
        out += c;
        // Stops just past the limit, so a very long text is not scanned to its end.
        if (out.size() > max) break;
    }
    if (out.size() > max) {
        // Leaves room for the ellipsis. With max 5, "abcdefgh" stops at "abcdef", is cut to "abcd"
        // and ends as "abcd…", 5 units; "abcde" is returned whole.
        out.truncate(max - 1);
        // Never cut between the halves of a surrogate pair.
        if (!out.isEmpty() && out.back().isHighSurrogate()) out.chop(1);
        out += QChar(0x2026);
    }
    return out;
}
