/*
 * Works out which desktop-file id a window belongs to, from what the window says and from the
 * installed desktop entries. The data folders are listed with the user's own first, scanned in
 * that order into a map from window class to id, and a window's class is then looked up in that
 * map. Nothing is kept between calls, so a map is only as fresh as the scan that built it.
 */
#include "desktop/Workspace.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStandardPaths>

#include <set>

#include "desktop/DesktopEntry.h"

QString Workspace::desktopId(const QString& gtkApplicationId, const QString& wmClass,
                             const std::map<QString, QString>& idByStartupWmClass) {
    if (!gtkApplicationId.isEmpty()) return gtkApplicationId;
    if (wmClass.isEmpty()) return {};
    // The match is case-sensitive, while the fallback below lowers the class without checking that
    // such an entry exists: an unlisted "Code" gives "code".
    if (auto it = idByStartupWmClass.find(wmClass); it != idByStartupWmClass.end()) return it->second;
    return wmClass.toLower();
}

std::map<QString, QString> Workspace::startupWmClasses(const QStringList& dataDirs) {
    std::map<QString, QString> byClass;
    std::set<QString> seenIds;
    for (const QString& dataDir : dataDirs) {
        const QString root = dataDir + QStringLiteral("/applications");
        QDirIterator it(root, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // The id of applications/kde/foo.desktop is kde-foo.
            QString id = QDir(root).relativeFilePath(path);
            id.chop(8);
            id.replace('/', '-');
            // The first folder holding an id settles it, even if that entry is unreadable or names
            // no class: a user's foo.desktop without StartupWMClass keeps the system's foo.desktop
            // out of the map.
            if (!seenIds.insert(id).second) continue;
            const auto entry = DesktopEntry::read(path);
            const QString cls = entry ? entry->value(u"StartupWMClass") : QString();
            // emplace keeps the first id when two entries claim one class.
            if (!cls.isEmpty()) byClass.emplace(cls, id);
        }
    }
    return byClass;
}

QStringList Workspace::xdgDataDirs() {
    QStringList dirs;
    QString home = qEnvironmentVariable("XDG_DATA_HOME");
    if (home.isEmpty()) home = QDir::homePath() + QStringLiteral("/.local/share");
    dirs << home;
    QString system = qEnvironmentVariable("XDG_DATA_DIRS");
    if (system.isEmpty()) system = QStringLiteral("/usr/local/share:/usr/share");
    for (const QString& d : system.split(':', Qt::SkipEmptyParts))
        dirs << d;
    return dirs;
}
