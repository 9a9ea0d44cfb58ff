#pragma once
// The applications the desktop entries describe, by desktop-file id: read once from the
// XDG data folders (the flatpak and snap exports included) and read again only when one of
// the applications folders changed.

#include <QDateTime>
#include <QIcon>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include <qcoro/qcorotask.h>

#include "base/Lifetime.h"

class AppIndex {
  public:
    struct Entry {
        QString id;   // "org.gnome.TextEditor", the name the front-application detection gives
        QString name; // localised
        QString icon; // a theme icon name or an absolute path; may be empty
        // Offered in lists of applications to choose from (NoDisplay is not set); an entry
        // that is not is still named by its id.
        bool listed = true;
        bool operator==(const Entry&) const = default;
    };

    // The data folders whose applications/ subfolders hold the entries, earlier first.
    explicit AppIndex(QStringList dataDirs = defaultDataDirs(), QString locale = QString());

    // Reads the folders again when one changed since the last reading.
    void refresh();
    // The same away from the main thread (a few hundred files, perhaps on a slow disk);
    // `changed` runs on the main thread once a new reading is in, never after the index is
    // gone or when a later reading was asked for.
    void refreshOffMain(std::function<void()> changed);
    const Entry* find(const QString& id) const;
    // The entry's icon from its path or the icon theme; null when neither has it.
    QIcon icon(const Entry& entry) const;
    size_t size() const { return now_.byId.size(); }
    // Every application entry, by id.
    const std::map<QString, Entry>& entries() const { return now_.byId; }

    // XDG_DATA_HOME and XDG_DATA_DIRS, then the flatpak and snap exports when missing.
    static QStringList defaultDataDirs();
    // The [Desktop Entry] group of one file: the name for `locale` ("de_AT" tries Name[de_AT],
    // Name[de], then Name) and the icon; none for a file that is no application entry or
    // is Hidden (deleted, and it hides the same id in later folders).
    static std::optional<Entry> read(const QString& path, const QString& id, const QString& locale);

  private:
    using Folders = std::vector<std::pair<QString, QDateTime>>;
    struct Reading {
        std::map<QString, Entry> byId;
        // Every applications folder read, with the time it last changed.
        Folders folders;
    };
    static Reading scan(const QStringList& dataDirs, const QString& locale);
    static bool changedSince(const Folders& folders);
    QCoro::Task<> runRefresh(std::function<void()> changed);

    QStringList dataDirs_;
    QString locale_;
    Reading now_;
    uint64_t readings_ = 0;
    Lifetime life_;
};
