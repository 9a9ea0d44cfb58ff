/*
 * Keeps one complete reading of the desktop entries together with the change times of the folders
 * it came from. scan() builds such a reading and changedSince() tells whether it is out of date.
 * refresh() does both on the calling thread, while runRefresh() does them on another thread with
 * copies and swaps the result in afterwards. A reading is replaced whole, never patched.
 */
#include "settings/AppIndex.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <set>

#include "base/OffThread.h"
#include "desktop/DesktopEntry.h"
#include "desktop/Workspace.h"

// The first scan runs right here on the calling thread, so find() works as soon as the index
// exists.
AppIndex::AppIndex(QStringList dataDirs, QString locale)
    : dataDirs_(std::move(dataDirs)), locale_(std::move(locale)) {
    if (locale_.isEmpty()) locale_ = QLocale().name();
    now_ = scan(dataDirs_, locale_);
}

QStringList AppIndex::defaultDataDirs() {
    QStringList dirs = Workspace::xdgDataDirs();
    const QStringList exports = {QDir::homePath() + QStringLiteral("/.local/share/flatpak/exports/share"),
                                 QStringLiteral("/var/lib/flatpak/exports/share"),
                                 QStringLiteral("/var/lib/snapd/desktop")};
    // A folder already listed with a trailing slash counts as present. Missing ones go to the end,
    // so entries in the folders before them win.
    for (const QString& d : exports)
        if (!dirs.contains(d) && !dirs.contains(d + QLatin1Char('/'))) dirs << d;
    return dirs;
}

std::optional<AppIndex::Entry> AppIndex::read(const QString& path, const QString& id, const QString& locale) {
    const auto entry = DesktopEntry::read(path);
    if (!entry) return std::nullopt;
    // "de_AT.UTF-8" gives the language "de" and the full name "de_AT", the two forms tried as
    // Name[...] keys.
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
    // An entry with NoDisplay is kept but marked as not listed, while a Hidden one has already
    // been turned away above.
    return Entry{id, oneLine, icon, !isTrue(u"NoDisplay")};
}

AppIndex::Reading AppIndex::scan(const QStringList& dataDirs, const QString& locale) {
    Reading r;
    // Kept apart from byId, because a Hidden or unreadable entry claims its id without being
    // stored.
    std::set<QString> seen;
    for (const QString& dataDir : dataDirs) {
        const QString root = dataDir + QStringLiteral("/applications");
        const QFileInfo rootInfo(root);
        if (!rootInfo.isDir()) {
            // A missing folder is noted with a null time, so its later creation counts as a
            // change.
            r.folders.emplace_back(root, QDateTime());
            continue;
        }
        r.folders.emplace_back(root, rootInfo.lastModified());
        QDirIterator it(root, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        std::set<QString> subfolders;
        while (it.hasNext()) {
            const QString path = it.next();
            // The id of applications/kde/foo.desktop is kde-foo, as the desktop names it.
            QString id = QDir(root).relativeFilePath(path);
            // Removes ".desktop", eight characters.
            id.chop(8);
            // Has to be tested before the slashes become dashes. Subfolders are noted because a
            // file added to one changes that folder's time and not the root's.
            if (id.contains(QLatin1Char('/'))) subfolders.insert(QFileInfo(path).path());
            id.replace(QLatin1Char('/'), QLatin1Char('-'));
            // An earlier folder wins, also with an entry that is Hidden (the user's deletion).
            if (!seen.insert(id).second) continue;
            if (auto entry = read(path, id, locale)) r.byId.emplace(id, *entry);
        }
        for (const QString& sub : subfolders)
            r.folders.emplace_back(sub, QFileInfo(sub).lastModified());
    }
    return r;
}

// Any difference counts, an older time too. A folder that has vanished compares as null against
// its recorded time.
bool AppIndex::changedSince(const Folders& folders) {
    for (const auto& [folder, changed] : folders) {
        const QFileInfo info(folder);
        if ((info.isDir() ? info.lastModified() : QDateTime()) != changed) return true;
    }
    return false;
}

void AppIndex::refresh() {
    if (changedSince(now_.folders)) now_ = scan(dataDirs_, locale_);
}

// The task is dropped on purpose: the coroutine starts at once and runs on without it.
void AppIndex::refreshOffMain(std::function<void()> changed) {
    runRefresh(std::move(changed));
}

QCoro::Task<> AppIndex::runRefresh(std::function<void()> changed) {
    const Lifetime::Guard alive = life_.guard();
    const uint64_t mine = ++readings_;
    // The work gets copies and touches no member, since the index may be destroyed while it runs.
    QFuture<std::optional<Reading>> fresh =
        offThread([dirs = dataDirs_, locale = locale_, folders = now_.folders]() -> std::optional<Reading> {
            if (!changedSince(folders)) return std::nullopt;
            return scan(dirs, locale);
        });
    co_await fresh;
    // The guard is tested first, because readings_ cannot be read once the index is gone. If two
    // calls are numbered 1 and 2, the first finds readings_ at 2 and drops its result.
    if (!alive || mine != readings_) co_return;
    std::optional<Reading> reading = fresh.takeResult();
    // No folder changed: the old reading stays and the callback is not run.
    if (!reading) co_return;
    now_ = std::move(*reading);
    if (changed) changed();
}

// The pointer leads into the current reading, so it must not be kept across a refresh.
const AppIndex::Entry* AppIndex::find(const QString& id) const {
    const auto it = now_.byId.find(id);
    return it == now_.byId.end() ? nullptr : &it->second;
}

QIcon AppIndex::icon(const Entry& entry) const {
    if (entry.icon.isEmpty()) return {};
    if (QDir::isAbsolutePath(entry.icon)) {
        const QIcon fromFile(entry.icon);
        // A path counts as having no icon only when it offers no sizes and no file is there; a
        // file that reports no sizes is still returned.
        return fromFile.availableSizes().isEmpty() && !QFileInfo(entry.icon).isFile() ? QIcon() : fromFile;
    }
    return QIcon::fromTheme(entry.icon);
}
