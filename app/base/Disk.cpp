/*
 * Wraps Core for Qt callers: paths become encoded file names, bytes go in and out as Qt types, and
 * errors become QString. Core does the reading, replacing and mode changes, while makeFolder works
 * directly with QDir and mkdir.
 */
#include "base/Disk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>

namespace Disk {

namespace {

std::string nameOf(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

} // namespace

QString ReadFailure::why() const {
    return QString::fromStdString(Core::ReadFailure::why());
}

Result<Read, ReadFailure> read(const QString& path, qint64 cap, Links links) {
    QByteArray bytes;
    // The sink appends straight into the QByteArray, which spares a second copy of the whole file
    // in a std::string.
    const auto read =
        Core::read(nameOf(path), cap, links,
                   Core::Sink{[&](std::size_t n) { bytes.reserve(qsizetype(n)); },
                              [&](const char* piece, std::size_t n) { bytes.append(piece, qsizetype(n)); }});
    if (!read) return ReadFailure{read.error()};
    return Read{std::move(bytes), read->mode, read->owner, read->group};
}

Outcome replace(const QString& path, QByteArrayView bytes, const Replace& how) {
    // Core's hook can only answer yes or no, so the caller's own reason is kept here and returned
    // ahead of Core's general message.
    std::optional<QString> stopped;
    Core::Replace core{how.newMode, how.forceMode, {}};
    if (how.beforeRename)
        core.beforeRename = [&] {
            const Outcome ready = how.beforeRename();
            if (!ready) stopped = ready.error();
            return ready.ok();
        };
    const auto done =
        Core::replace(nameOf(path), std::string_view(bytes.data(), std::size_t(bytes.size())), core);
    if (stopped) return *stopped;
    if (!done) return QString::fromStdString(done.error());
    return Done{};
}

bool makeFolder(const QString& path, mode_t mode) {
    const QFileInfo info(path);
    if (info.isDir()) return true;
    // The result is not needed: without the parents the mkdir below fails as well.
    QDir().mkpath(info.absolutePath());
    return ::mkdir(QFile::encodeName(path).constData(), mode) == 0 || errno == EEXIST;
}

bool tighten(const QString& path, mode_t mode) {
    return Core::tighten(nameOf(path), mode);
}

} // namespace Disk
