#pragma once
// Sending a bug report or an idea to the maker's feedback service: one JSON POST to the
// base address (a setting, no default) followed by "/feedback". It goes through Https, so
// it is sent at most once (never again after a dropped connection), follows no redirect,
// waits at most 20 s and reads at most a bounded reply, whose error is shown as one plain
// line.

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>
#include <string_view>

#include <qcoro/qcorotask.h>

#include "base/Result.h"
#include "services/Https.h"

class QNetworkAccessManager;

namespace FeedbackReport {

enum class Kind { bug, feature };
// The report type as sent: "bug" or "feature".
std::string_view name(Kind kind);

// The machine a report comes from: exactly what the form's checkbox lists and the report
// carries, nothing else.
struct SystemDetails {
    QString distribution; // "Debian GNU/Linux 12 (bookworm)"
    QString kernel;       // "6.1.0-18-amd64"
    QString architecture; // "x86_64"
    QString desktop;      // $XDG_CURRENT_DESKTOP
    QString session;      // $XDG_SESSION_TYPE
    static SystemDetails current();
    // "Debian GNU/Linux 12 (bookworm), Linux 6.1.0-18-amd64, x86_64, GNOME desktop, x11 session"
    QString text() const;
};

// This build's version, as sent and shown.
QString appVersion();
// The checkbox's label: "Include Brisel 0.1.0 and system details (…)".
QString includeLabel(const QString& appName, const QString& version, const QString& details);

struct Report {
    Kind kind = Kind::bug;
    QString finding;
    QString desired;
    QString email;
    bool includeDetails = true;
};

// Both texts hold at least 5 characters once trimmed, and the e-mail, as typed, is empty or
// holds an "@".
bool ready(const Report& report);

// The request body: appId, appVersion, type, finding (with the details after "\n\n— " when
// asked for), desired and email, texts trimmed.
QByteArray body(const QString& appId, const Report& report, const QString& version, const QString& details);

// Where reports go, or the one line saying which setting is missing or unusable.
Result<QUrl, QString> endpoint(const QString& baseAddress, const QString& appId);

// 20 s for the whole exchange; a reply body of at most 64 KiB.
Https::Limits limits();

// Sends the body once; done when the service took the report (any 2xx status), otherwise
// the one line to show: the service's own "error" text, or why it could not be sent.
QCoro::Task<Outcome> send(QNetworkAccessManager& network, QUrl url, QByteArray body,
                          Https::Limits limits = FeedbackReport::limits());

// Outside text as one plain line: every run of blanks, line breaks and control characters
// becomes one space, trimmed, and cut at `max` characters with an ellipsis.
QString oneLine(const QString& text, qsizetype max = 300);

} // namespace FeedbackReport
