#pragma once
// Reading and replacing the small files that hold settings: one bounded reader that takes
// only a regular file and never waits on a FIFO, and one atomic replace that never writes
// through whatever a name points to. Written once because both guard against planted links,
// devices and partial writes. The work is done by DiskCore, which the hook uses without Qt.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>
#include <sys/types.h>

#include "base/DiskCore.h"
#include "base/Result.h"

namespace Disk {

struct Read {
    QByteArray bytes;
    mode_t mode = 0;
    uid_t owner = 0;
    gid_t group = 0;
};

struct ReadFailure : Core::ReadFailure {
    // In one line, without a subject: "not a regular file", "larger than 4 MiB", ...
    QString why() const;
};

// The whole file when it is a regular file of at most `cap` bytes. Opened without waiting,
// so a FIFO at the name cannot hold the caller; a file that grows past `cap` while it is
// read is refused too. With Links::refuse a link at the name itself is refused.
Result<Read, ReadFailure> read(const QString& path, qint64 cap, Links links = Links::follow);

struct Replace {
    // The mode of a new file, less the umask; a file that is replaced keeps its mode and,
    // where the process may give it away, its owner.
    mode_t newMode = 0600;
    // When set, the file gets this mode whatever the old one was.
    bool forceMode = false;
    // Runs once the new content is on disk and before it takes the name; a failure there
    // stops the replace and leaves the old file.
    std::function<Outcome()> beforeRename;
};

// Writes `bytes` to a new file created with O_EXCL beside `path`, syncs it and renames it
// over `path`: readers see the old file or the new one, never a part. A link at `path` is
// replaced, not followed: callers that keep links resolve them first.
Outcome replace(const QString& path, QByteArrayView bytes, const Replace& how = {});

// Makes the folder with `mode` (its missing parents as the umask has them); true when it is
// there.
bool makeFolder(const QString& path, mode_t mode);

// Sets the mode of a regular file, or of a folder, unless it is a link; false when it could
// not be set.
bool tighten(const QString& path, mode_t mode);

} // namespace Disk
