/*
 * Skips writes that would change nothing, and turns a stored value into bytes for a backup file.
 * Saving text goes through put, while keepCopy compares and writes exactly the bytes raw returns.
 * A caller that means to overwrite a value has to call keepCopy first, since it reads the store as
 * it stands at that moment.
 */
#include "model/Stored.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <nlohmann/json.hpp>

#include "base/Disk.h"

using nlohmann::json;

Outcome Stored::save(SettingsStore& store, const QString& key, const std::string& text) {
    return put(store, key, SettingsValue(QByteArray::fromStdString(text)));
}

Outcome Stored::put(SettingsStore& store, const QString& key, const SettingsValue& value) {
    if (store.value(key) == value) return Done{};
    return store.set(key, value);
}

std::optional<QByteArray> Stored::raw(const SettingsStore& store, const QString& key) {
    if (auto bytes = store.data(key)) return bytes;
    const auto value = store.value(key);
    if (!value) return std::nullopt;
    // Indent -1 gives compact JSON on one line, and the replace handler puts U+FFFD for invalid
    // UTF-8, where the default handler would throw.
    return QByteArray::fromStdString(
        value->toJson(SettingsValue::Form::plain).dump(-1, ' ', false, json::error_handler_t::replace));
}

std::optional<QString> Stored::keepCopy(const SettingsStore& store, const QString& key, Instant now) {
    const auto bytes = raw(store, key);
    if (!bytes) return std::nullopt;
    const QDir folder = QFileInfo(store.filePath()).absoluteDir();
    const QString prefix = QStringLiteral("backup-") + key + QLatin1Char('-');
    // An unreadable value that stays stored (the pinned clips) is seen at every start.
    const auto earlier = folder.entryInfoList({prefix + QStringLiteral("*.json")}, QDir::Files);
    for (const QFileInfo& info : earlier) {
        // Comparing sizes first means only files of equal length are opened and read.
        if (info.size() != bytes->size()) continue;
        QFile f(info.filePath());
        if (f.open(QIODevice::ReadOnly) && f.readAll() == *bytes) return info.filePath();
    }
    const QString stamp = QDateTime::fromMSecsSinceEpoch(now.time_since_epoch().count(), Qt::UTC)
                              .toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    QString path = folder.filePath(prefix + stamp + QStringLiteral(".json"));
    // The stamp has whole seconds, so a different value kept within the same second gets "-2",
    // then "-3".
    for (int n = 2; QFileInfo::exists(path); ++n)
        path =
            folder.filePath(prefix + stamp + QLatin1Char('-') + QString::number(n) + QStringLiteral(".json"));
    QDir().mkpath(folder.absolutePath());
    if (!Disk::replace(path, *bytes, {.newMode = 0600, .forceMode = true})) return std::nullopt;
    return path;
}
