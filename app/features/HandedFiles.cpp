/*
 * Writes content to a new file in a private folder and returns its path, first clearing expired
 * files from that same folder, so cleaning up needs no timer.
 */
#include "features/HandedFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include "base/PrivateFolder.h"
#include "records/Records.h"

void HandedFiles::prune(const QString& folder, Instant now) {
    const QDateTime before =
        QDateTime::fromMSecsSinceEpoch(qint64(Instants::toUDate(now)) -
                                       std::chrono::duration_cast<std::chrono::milliseconds>(kKeep).count());
    const QFileInfoList old = QDir(folder).entryInfoList(
        {QStringLiteral("brisel-*.ics"), QStringLiteral("brisel-*.vcf")}, QDir::Files | QDir::NoSymLinks);
    // The comparison is strict: at 12:00 a file last changed at 10:59 goes, and one changed at
    // exactly 11:00 stays.
    for (const QFileInfo& file : old)
        if (file.lastModified() < before) QFile::remove(file.absoluteFilePath());
}

std::optional<QString> HandedFiles::write(const QString& suffix, const QByteArray& content, Instant now,
                                          const QString& folder, Name name) {
    const QString where = folder.isEmpty() ? PrivateFolder::path() : folder;
    if (where.isEmpty()) return std::nullopt;
    prune(where, now);
    std::function<QString()> stem;
    // For Name::random the function stays empty, leaving the choice of name to createFile().
    if (name == Name::uuidPrefix)
        stem = [] { return QString::fromStdString(Records::newUuid()).left(8).toUpper(); };
    auto made = PrivateFolder::createFile(suffix, where, stem);
    if (!made) return std::nullopt;
    const bool whole = made->file->write(content) == content.size() && made->file->flush();
    // Closed before the error is checked, because closing can fail too. An incomplete file is then
    // removed, so no viewer is given half a card.
    made->file->close();
    if (!whole || made->file->error() != QFileDevice::NoError) {
        QFile::remove(made->path);
        return std::nullopt;
    }
    return made->path;
}
