#include "model/Stored.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <nlohmann/json.hpp>

using nlohmann::json;

namespace {

json toJson(const SettingsValue& v) {
    return std::visit(
        [](const auto& x) -> json {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, qint64> || std::is_same_v<T, double>)
                return json(x);
            else if constexpr (std::is_same_v<T, QString>)
                return json(x.toStdString());
            else if constexpr (std::is_same_v<T, QStringList>) {
                json a = json::array();
                for (const auto& s : x)
                    a.push_back(s.toStdString());
                return a;
            } else if constexpr (std::is_same_v<T, QByteArray>)
                return json(x.toBase64().toStdString());
            else {
                json o = json::object();
                for (const auto& [k, e] : x)
                    o[k.toStdString()] = toJson(e);
                return o;
            }
        },
        v.value);
}

} // namespace

bool Stored::save(SettingsStore& store, const QString& key, const std::string& text) {
    return put(store, key, SettingsValue(QByteArray::fromStdString(text)));
}

bool Stored::put(SettingsStore& store, const QString& key, const SettingsValue& value) {
    if (store.value(key) == value) return true;
    return store.set(key, value);
}

std::optional<QByteArray> Stored::raw(const SettingsStore& store, const QString& key) {
    if (auto bytes = store.data(key)) return bytes;
    const auto value = store.value(key);
    if (!value) return std::nullopt;
    return QByteArray::fromStdString(toJson(*value).dump(-1, ' ', false, json::error_handler_t::replace));
}

std::optional<QString> Stored::keepCopy(const SettingsStore& store, const QString& key, Instant now) {
    const auto bytes = raw(store, key);
    if (!bytes) return std::nullopt;
    const QDir folder = QFileInfo(store.filePath()).absoluteDir();
    const QString prefix = QStringLiteral("backup-") + key + QLatin1Char('-');
    // An unreadable value that stays stored (the pinned clips) is seen at every start.
    const auto earlier = folder.entryInfoList({prefix + QStringLiteral("*.json")}, QDir::Files);
    for (const QFileInfo& info : earlier) {
        if (info.size() != bytes->size()) continue;
        QFile f(info.filePath());
        if (f.open(QIODevice::ReadOnly) && f.readAll() == *bytes) return info.filePath();
    }
    const QString stamp = QDateTime::fromMSecsSinceEpoch(now.time_since_epoch().count(), Qt::UTC)
                              .toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    QString path = folder.filePath(prefix + stamp + QStringLiteral(".json"));
    for (int n = 2; QFileInfo::exists(path); ++n)
        path =
            folder.filePath(prefix + stamp + QLatin1Char('-') + QString::number(n) + QStringLiteral(".json"));
    QDir().mkpath(folder.absolutePath());
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return std::nullopt;
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (f.write(*bytes) != bytes->size() || !f.commit()) return std::nullopt;
    return path;
}
