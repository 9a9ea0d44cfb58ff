#pragma once
// A selected path turned into an existing file or folder, and how it is handed on: shown
// in the file manager, or opened in the code editor or its default application.

#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <cstdint>
#include <optional>

#include <qcoro/qcorotask.h>

namespace Files {

struct Found {
    QString path; // absolute, standardised
    bool folder = false;
    bool executable = false; // a regular file with an execute bit
    bool operator==(const Found&) const = default;
};

// Where the selection may name a file, in order: an absolute path (a leading "~" is the
// home folder) alone; a relative one under each absolute session folder, then home.
QStringList candidates(const QString& selection, const QStringList& sessionFolders, const QString& home);
// The first candidate that exists; blocking.
std::optional<Found> firstExisting(const QStringList& candidates);
// The same on a thread of its own; none also when the file system does not answer in time.
QCoro::Task<std::optional<Found>> resolve(QStringList candidates,
                                          std::chrono::milliseconds bound = std::chrono::milliseconds(2000));

// Whether the default opener could run it (a program, a script, an AppImage, a desktop
// entry): such a file is shown in the file manager instead.
bool mustReveal(const Found& file, const QString& mimeType);
// The MIME type from the name alone.
QString typeOf(const Found& file);
// vscode://file/<path>[:line]; a line of 0 or less is left out.
std::optional<QUrl> editorURL(const QString& path, std::optional<int64_t> line);
// The code editor's desktop-file id.
inline const QString editorId = QStringLiteral("code");

} // namespace Files
