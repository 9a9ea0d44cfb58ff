/*
 * Looks up an application's display name by trying its desktop file in each data folder; the first
 * file found decides.
 */
#include "desktop/Applications.h"

#include <QFile>
#include <QStringList>

#include "desktop/DesktopEntry.h"

QString Applications::desktopEntryName(const QString& desktopId, const QStringList& dataDirs) {
    if (desktopId.isEmpty() || desktopId.contains(QStringLiteral("..")) || desktopId.contains('/')) return {};
    // "kde-foo" may live in applications/kde/foo.desktop.
    QStringList names{desktopId + QStringLiteral(".desktop")};
    // Only the first dash splits, so "kde-foo-bar" also tries kde/foo-bar.desktop.
    if (const qsizetype dash = desktopId.indexOf('-'); dash > 0)
        names << desktopId.left(dash) + '/' + desktopId.mid(dash + 1) + QStringLiteral(".desktop");
    for (const QString& dir : dataDirs)
        for (const QString& name : names) {
            const QString path = dir + QStringLiteral("/applications/") + name;
            if (!QFile::exists(path)) continue;
            const auto entry = DesktopEntry::read(path);
            // A file that gives no entry still ends the search with an empty name.
            return entry ? entry->value(u"Name") : QString();
        }
    return {};
}
