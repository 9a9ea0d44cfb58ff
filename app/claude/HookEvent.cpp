/*
 * Turns the loosely typed map of a hook's frame into an Event with bounded texts and a pid that
 * fits 32 bits. event() reads each value through textAt or pidAt, which give nothing for a key
 * that is absent or of another type; it then fills in a default or leaves the optional empty.
 */
#include "claude/HookEvent.h"

#include <limits>

namespace ClaudeHook {

namespace {

std::optional<QString> textAt(const QVariantMap& info, const char* key) {
    auto it = info.constFind(QString::fromLatin1(key));
    if (it == info.constEnd() || it->typeId() != QMetaType::QString) return std::nullopt;
    return bounded(it->toString());
}

std::optional<int32_t> pidAt(const QVariantMap& info) {
    auto it = info.constFind(QStringLiteral("pid"));
    if (it == info.constEnd()) return std::nullopt;
    qint64 value = 0;
    switch (it->typeId()) {
    case QMetaType::Int:
    case QMetaType::Short:
        value = it->toInt();
        break;
    case QMetaType::UInt:
    case QMetaType::UShort:
        value = qint64(it->toUInt());
        break;
    case QMetaType::LongLong:
        value = it->toLongLong();
        break;
    case QMetaType::ULongLong: {
        const quint64 u = it->toULongLong();
        // Checked while still unsigned: 2^64 - 1 cast to qint64 would become -1 and pass the range
        // check below.
        if (u > quint64(std::numeric_limits<int32_t>::max())) return std::nullopt;
        value = qint64(u);
        break;
    }
    default:
        return std::nullopt;
    }
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return int32_t(value);
}

} // namespace

QString bounded(const QString& text, qsizetype cap) {
    if (text.size() <= cap) return text;
    qsizetype end = cap - 1;
    // At a cap of 8192, 8191 units and the ellipsis remain. If the last kept unit is a high
    // surrogate, its other half would be cut off, so it goes too.
    if (end > 0 && text.at(end - 1).isHighSurrogate()) --end;
    return text.left(end) + QChar(0x2026);
}

std::optional<Event> event(const std::optional<QVariantMap>& userInfo) {
    if (!userInfo) return std::nullopt;
    const QVariantMap& info = *userInfo;
    const std::optional<int32_t> pid = pidAt(info);
    Event e;
    const auto name = textAt(info, "event");
    e.name = name.value_or(QStringLiteral("Notification"));
    e.session = textAt(info, "session").value_or(QString());
    e.project = textAt(info, "project").value_or(QStringLiteral("Claude Code"));
    e.cwd = textAt(info, "cwd");
    e.appPID = pid;
    // The title decides whether there is an alert; an empty one still counts.
    if (auto title = textAt(info, "title")) {
        Alert a;
        a.title = *title;
        a.message = textAt(info, "message").value_or(QString());
        a.requestID = textAt(info, "request");
        a.rule = textAt(info, "rule");
        a.finished = name && *name == QStringLiteral("Stop");
        a.appPID = pid;
        e.alert = std::move(a);
    }
    return e;
}

} // namespace ClaudeHook
