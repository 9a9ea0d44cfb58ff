#include "desktop/Applications.h"

#include <QFile>
#include <QStringList>

namespace {

// The value of `key` in the [Desktop Entry] group; empty when absent.
QString entryValue(const QString& path, const QByteArray& key) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    bool inEntry = false;
    // A desktop file is small; a huge one is not read past its first lines.
    for (int lines = 0; !file.atEnd() && lines < 2000; ++lines) {
        const QByteArray line = file.readLine(4096).trimmed();
        if (line.startsWith('[')) {
            if (inEntry) break;
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        if (!inEntry || !line.startsWith(key)) continue;
        const qsizetype eq = line.indexOf('=');
        if (eq > 0 && line.left(eq).trimmed() == key) return QString::fromUtf8(line.mid(eq + 1).trimmed());
    }
    return {};
}

} // namespace

QString Applications::desktopEntryName(const QString& desktopId, const QStringList& dataDirs) {
    if (desktopId.isEmpty() || desktopId.contains(QStringLiteral("..")) || desktopId.contains('/')) return {};
    // "kde-foo" may live in applications/kde/foo.desktop.
    QStringList names{desktopId + QStringLiteral(".desktop")};
    if (const qsizetype dash = desktopId.indexOf('-'); dash > 0)
        names << desktopId.left(dash) + '/' + desktopId.mid(dash + 1) + QStringLiteral(".desktop");
    for (const QString& dir : dataDirs)
        for (const QString& name : names) {
            const QString path = dir + QStringLiteral("/applications/") + name;
            if (!QFile::exists(path)) continue;
            return entryValue(path, "Name");
        }
    return {};
}
