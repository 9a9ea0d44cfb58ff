#pragma once
// The applications the desktop entries describe, by desktop-file id: read once from the
// XDG data folders (the flatpak and snap exports included) and read again only when one of
// the applications folders changed.

#include <QDateTime>
#include <QIcon>
#include <QString>
#include <QStringList>

#include <map>
#include <vector>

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
    const Entry* find(const QString& id) const;
    // The entry's icon from its path or the icon theme; null when neither has it.
    QIcon icon(const Entry& entry) const;
    size_t size() const { return byId_.size(); }
    // Every application entry, by id.
    const std::map<QString, Entry>& entries() const { return byId_; }

    // XDG_DATA_HOME and XDG_DATA_DIRS, then the flatpak and snap exports when missing.
    static QStringList defaultDataDirs();
    // The [Desktop Entry] group of one file: the name for `locale` ("de_AT" tries Name[de_AT],
    // Name[de], then Name) and the icon; none for a file that is no application entry or
    // is Hidden (deleted, and it hides the same id in later folders).
    static std::optional<Entry> read(const QString& path, const QString& id, const QString& locale);

  private:
    void scan();
    QStringList dataDirs_;
    QString locale_;
    std::map<QString, Entry> byId_;
    // Every applications folder read, with the time it last changed.
    std::vector<std::pair<QString, QDateTime>> folders_;
};
