#include "settings/AppIndex.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <set>

#include "desktop/DesktopEntry.h"
#include "desktop/Workspace.h"

AppIndex::AppIndex(QStringList dataDirs, QString locale)
    : dataDirs_(std::move(dataDirs)), locale_(std::move(locale)) {
    if (locale_.isEmpty()) locale_ = QLocale().name();
    scan();
}

QStringList AppIndex::defaultDataDirs() {
    QStringList dirs = Workspace::xdgDataDirs();
    const QStringList exports = {QDir::homePath() + QStringLiteral("/.local/share/flatpak/exports/share"),
                                 QStringLiteral("/var/lib/flatpak/exports/share"),
                                 QStringLiteral("/var/lib/snapd/desktop")};
    for (const QString& d : exports)
        if (!dirs.contains(d) && !dirs.contains(d + QLatin1Char('/'))) dirs << d;
    return dirs;
}

std::optional<AppIndex::Entry> AppIndex::read(const QString& path, const QString& id, const QString& locale) {
    const auto entry = DesktopEntry::read(path);
    if (!entry) return std::nullopt;
    const QString lang = locale.section(QLatin1Char('_'), 0, 0).section(QLatin1Char('.'), 0, 0);
    const QString full = locale.section(QLatin1Char('.'), 0, 0).section(QLatin1Char('@'), 0, 0);
    const QString type = entry->value(u"Type");
    const QString name = entry->value(u"Name");
    const QString nameFull = entry->value(QStringLiteral("Name[%1]").arg(full));
    const QString nameLang = entry->value(QStringLiteral("Name[%1]").arg(lang));
    const QString icon = entry->value(u"Icon");
    if (type != QLatin1String("Application")) return std::nullopt;
    const auto isTrue = [&entry](const char16_t* key) { return entry->value(key) == QLatin1String("true"); };
    if (isTrue(u"Hidden")) return std::nullopt;
    const QString shown = !nameFull.isEmpty() ? nameFull : !nameLang.isEmpty() ? nameLang : name;
    if (shown.isEmpty()) return std::nullopt;
    // One line: a name is shown in a row.
    QString oneLine = shown;
    oneLine.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return Entry{id, oneLine, icon, !isTrue(u"NoDisplay")};
}

void AppIndex::scan() {
    byId_.clear();
    folders_.clear();
    std::set<QString> seen;
    for (const QString& dataDir : dataDirs_) {
        const QString root = dataDir + QStringLiteral("/applications");
        const QFileInfo rootInfo(root);
        if (!rootInfo.isDir()) {
            folders_.emplace_back(root, QDateTime());
            continue;
        }
        folders_.emplace_back(root, rootInfo.lastModified());
        QDirIterator it(root, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        std::set<QString> subfolders;
        while (it.hasNext()) {
            const QString path = it.next();
            // The id of applications/kde/foo.desktop is kde-foo, as the desktop names it.
            QString id = QDir(root).relativeFilePath(path);
            id.chop(8);
            if (id.contains(QLatin1Char('/'))) subfolders.insert(QFileInfo(path).path());
            id.replace(QLatin1Char('/'), QLatin1Char('-'));
            // An earlier folder wins, also with an entry that is Hidden (the user's deletion).
            if (!seen.insert(id).second) continue;
            if (auto entry = read(path, id, locale_)) byId_.emplace(id, *entry);
        }
        for (const QString& sub : subfolders)
            folders_.emplace_back(sub, QFileInfo(sub).lastModified());
    }
}

void AppIndex::refresh() {
    for (const auto& [folder, changed] : folders_) {
        const QFileInfo info(folder);
        const QDateTime now = info.isDir() ? info.lastModified() : QDateTime();
        if (now != changed) {
            scan();
            return;
        }
    }
}

const AppIndex::Entry* AppIndex::find(const QString& id) const {
    const auto it = byId_.find(id);
    return it == byId_.end() ? nullptr : &it->second;
}

QIcon AppIndex::icon(const Entry& entry) const {
    if (entry.icon.isEmpty()) return {};
    if (QDir::isAbsolutePath(entry.icon)) {
        const QIcon fromFile(entry.icon);
        return fromFile.availableSizes().isEmpty() && !QFileInfo(entry.icon).isFile() ? QIcon() : fromFile;
    }
    return QIcon::fromTheme(entry.icon);
}
