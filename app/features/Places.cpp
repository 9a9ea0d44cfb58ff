/*
 * Turns a postal address into a maps link or, through a geocoding server, into a coordinate text.
 * The link is built locally; for coordinates, the request address is made from the settings, sent,
 * and the first result of the answer is range-checked before it is printed. Nothing is kept
 * between calls, and a failed step gives an empty optional.
 */
#include "features/Places.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

#include "base/Version.h"
#include "features/QueryItems.h"
#include "services/Https.h"
#include "services/SettingsStore.h"
#include "services/Web.h"

std::optional<QUrl> Places::mapURL(const QString& address, bool directions) {
    const QUrl url =
        QueryItems::with(QUrl(QStringLiteral("https://maps.google.com/")),
                         {{directions ? QStringLiteral("daddr") : QStringLiteral("q"), address}});
    if (!url.isValid()) return std::nullopt;
    return url;
}

QString Places::coordinatesText(double latitude, double longitude) {
    // QString::number ignores the locale, unlike printf under a decimal-comma locale.
    return QString::number(latitude, 'f', 5) + QStringLiteral(", ") + QString::number(longitude, 'f', 5);
}

std::optional<QUrl> Places::geocoderURL(const SettingsStore& settings, const QString& address) {
    // The default stands in only when the setting has no value; a stored text, even a blank one,
    // is used and must pass the check below.
    QUrl url(settings.text(QString::fromLatin1(kGeocoderKey))
                 .value_or(QString::fromLatin1(kDefaultGeocoder))
                 .trimmed());
    if (!Https::allowed(url)) return std::nullopt;
    QString path = url.path();
    // The setting may carry a path of its own: "/geo" becomes "/geo/search", an empty path
    // "/search".
    if (!path.endsWith('/')) path += '/';
    url.setPath(path + QStringLiteral("search"));
    // Replaces the whole query, so one written in the setting is dropped.
    url = QueryItems::with(url, {{QStringLiteral("q"), address},
                                 {QStringLiteral("format"), QStringLiteral("jsonv2")},
                                 {QStringLiteral("limit"), QStringLiteral("1")}});
    return url;
}

std::optional<QString> Places::readCoordinates(const QByteArray& json) {
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    if (!doc.isArray() || doc.array().isEmpty()) return std::nullopt;
    const QJsonObject first = doc.array().first().toObject();
    // The geocoder sends both as texts.
    const auto number = [&](const char* key) -> std::optional<double> {
        const QJsonValue v = first.value(QLatin1String(key));
        // A missing key is neither number nor text, so ok stays false.
        bool ok = v.isDouble();
        double d = v.toDouble();
        if (v.isString()) d = v.toString().toDouble(&ok);
        if (!ok || !std::isfinite(d)) return std::nullopt;
        return d;
    };
    const auto lat = number("lat"), lon = number("lon");
    if (!lat || !lon || std::abs(*lat) > 90 || std::abs(*lon) > 180) return std::nullopt;
    return coordinatesText(*lat, *lon);
}

QCoro::Task<std::optional<QString>> Places::coordinates(Web& web, const SettingsStore& settings,
                                                        QString address) {
    const auto url = geocoderURL(settings, address);
    if (!url) co_return std::nullopt;
    WebRequest request;
    request.url = *url;
    // The public geocoder asks every program to name itself.
    request.headers = {{"User-Agent", "Brisel/" + Version::current().toUtf8() + " (desktop selection bar)"},
                       {"Accept", "application/json"}};
    // 256 KiB, ample for the single result requested.
    request.maxBody = 256 << 10;
    const WebReply reply = co_await web.send(std::move(request));
    if (reply.status != 200 || reply.error) co_return std::nullopt;
    co_return readCoordinates(reply.body);
}
