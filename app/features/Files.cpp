/*
 * Finds the file that a piece of selected text names and decides how it may be opened.
 * candidates() makes an ordered list of absolute paths without touching the disk, and resolve()
 * probes it through firstExisting() on another thread within a time limit. The resulting Found
 * feeds typeOf(), whose MIME name mustReveal() weighs together with the executable flag. Found is
 * a snapshot: the file can change or vanish after the probe.
 */
#include "features/Files.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>

#include <set>

#include "base/OffThread.h"
#include "classifier/Everyday.h"

// With home "/home/u", "~/a.txt" becomes "/home/u/a.txt", while "~bob/a.txt" is not expanded and
// counts as relative.
QStringList Files::candidates(const QString& selection, const QStringList& sessionFolders,
                              const QString& home) {
    QString path = QString::fromStdString(Everyday::pathAndLine(selection.toStdString()).path);
    if (path == QStringLiteral("~"))
        path = home;
    else if (path.startsWith(QStringLiteral("~/")))
        path = home + path.mid(1);
    // Without this return an empty path would turn each base folder itself into a candidate.
    if (path.isEmpty()) return {};
    if (path.startsWith('/')) return {QDir::cleanPath(path)};
    QStringList out;
    for (const QString& base : sessionFolders)
        // A session's folder comes from a hook event: only an absolute one is a base.
        if (base.startsWith('/')) out << QDir::cleanPath(base + '/' + path);
    if (home.startsWith('/')) out << QDir::cleanPath(home + '/' + path);
    // Keeps the first of equal paths, so the order of preference holds. "a.cpp" with folders "/w"
    // and "/w/" gives "/w/a.cpp" once, then the one below home.
    out.removeDuplicates();
    return out;
}

std::optional<Files::Found> Files::firstExisting(const QStringList& candidates) {
    for (const QString& path : candidates) {
        const QFileInfo info(path);
        if (!info.exists()) continue;
        const bool folder = info.isDir();
        // Folders are left out because their execute bit means they may be entered, not run.
        const bool executable = !folder && info.isFile() && info.isExecutable();
        return Found{path, folder, executable};
    }
    return std::nullopt;
}

QCoro::Task<std::optional<Files::Found>> Files::resolve(QStringList candidates,
                                                        std::chrono::milliseconds bound) {
    // The list is copied into the work because the thread may still be running after the wait has
    // ended and this coroutine is gone.
    std::function<std::optional<Found>()> work = [candidates] { return firstExisting(candidates); };
    const auto found = co_await boundedOffThread<std::optional<Found>>(work, bound);
    // Two optionals are nested: the outer is empty when time ran out, the inner when no candidate
    // exists. Both end as none.
    if (!found) co_return std::nullopt;
    co_return *found;
}

QString Files::typeOf(const Found& file) {
    if (file.folder) return QStringLiteral("inode/directory");
    return QMimeDatabase().mimeTypeForFile(file.path, QMimeDatabase::MatchExtension).name();
}

bool Files::mustReveal(const Found& file, const QString& mimeType) {
    if (file.folder) return false;
    if (file.executable) return true;
    static const std::set<QString> runnable{
        QStringLiteral("application/x-executable"),
        QStringLiteral("application/x-sharedlib"),
        QStringLiteral("application/x-pie-executable"),
        QStringLiteral("application/x-shellscript"),
        QStringLiteral("application/x-desktop"),
        QStringLiteral("application/vnd.appimage"),
        QStringLiteral("application/x-iso9660-appimage"),
        QStringLiteral("application/x-ms-dos-executable"),
        QStringLiteral("application/x-msdownload"),
        QStringLiteral("application/x-msi"),
        QStringLiteral("application/x-perl"),
        QStringLiteral("text/x-python"),
        QStringLiteral("text/x-python3"),
        QStringLiteral("application/x-ruby"),
        QStringLiteral("application/x-java-archive"),
        QStringLiteral("application/vnd.debian.binary-package"),
        QStringLiteral("application/x-rpm"),
        QStringLiteral("application/x-flatpak"),
        QStringLiteral("application/vnd.flatpak.ref"),
        QStringLiteral("application/x-csh"),
    };
    if (runnable.contains(mimeType)) return true;
    // Catches types absent from the list above that the MIME database derives from one of these
    // three. A name unknown to the database is not valid and ends as false.
    const QMimeType type = QMimeDatabase().mimeTypeForName(mimeType);
    for (const QString& parent :
         {QStringLiteral("application/x-executable"), QStringLiteral("application/x-shellscript"),
          QStringLiteral("application/x-desktop")})
        if (type.isValid() && type.inherits(parent)) return true;
    return false;
}

std::optional<QUrl> Files::editorURL(const QString& path, std::optional<int64_t> line) {
    QString text = QStringLiteral("vscode://file") + QString::fromLatin1(QUrl::toPercentEncoding(path, "/"));
    if (line && *line > 0) text += ':' + QString::number(*line);
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid()) return std::nullopt;
    return url;
}
