/*
 * Reads whole files under a size cap, replaces files atomically, and makes folders or sets modes.
 * Once a path is open, read and tighten judge and use the descriptor, so a name swapped afterwards
 * does not matter. replace works in a fixed order: a temporary file beside the target, owner,
 * mode, bytes, fsync, close, the caller's beforeRename, then the rename. A failure before the
 * rename takes effect leaves the old file as it was.
 */
#include "base/Files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace Disk {

namespace {

QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Closes its descriptor on each way out of a scope. A negative value, as from a failed open, is
// held without harm, and setting fd to -1 hands the close back to the caller.
struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
};

ReadFailure failure(ReadFailure::Kind kind, int error = 0, qint64 cap = 0) {
    return ReadFailure{kind, error, cap};
}

// Goes on after a short write or a signal. On false, `error` holds the errno, or EIO when write()
// took nothing.
bool writeAll(int fd, QByteArrayView bytes, int& error) {
    const char* at = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, at, size_t(left));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            return false;
        }
        at += n;
        left -= n;
    }
    return true;
}

// For "/home/u" and "a.json" this is "/home/u/.a.json.brisel-" and a random number in base 36. It
// lies in the target's own folder because a rename cannot cross file systems.
QByteArray temporaryName(const QByteArray& folder, const QByteArray& name) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    return folder + "/." + name + ".brisel-" + QByteArray::number(quint64(random()), 36);
}

} // namespace

QString ReadFailure::why() const {
    switch (kind) {
    case Kind::missing:
        return QStringLiteral("it does not exist");
    case Kind::danglingLink:
        return QStringLiteral("a link to a file that does not exist");
    case Kind::link:
        return QStringLiteral("a link");
    case Kind::notRegular:
        return QStringLiteral("not a regular file");
    case Kind::tooLarge:
        // A cap of 4194304 shifted by 20 gives 4.
        return QStringLiteral("larger than %1 MiB").arg(cap >> 20);
    case Kind::system:
        break;
    }
    return systemError(error);
}

Result<Read, ReadFailure> read(const QString& path, qint64 cap, Links links) {
    const QByteArray name = QFile::encodeName(path);
    // O_NONBLOCK keeps the open from waiting on a FIFO without a writer; the regular-file check
    // below then turns it away.
    int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    if (links == Links::refuse) flags |= O_NOFOLLOW;
    Fd file(::open(name.constData(), flags));
    if (file.fd < 0) {
        const int error = errno;
        struct stat st {};
        // ELOOP also comes from a circle of links among the folders, so lstat confirms that the
        // last name itself is a link.
        if (error == ELOOP && links == Links::refuse && ::lstat(name.constData(), &st) == 0 &&
            S_ISLNK(st.st_mode))
            return failure(ReadFailure::Kind::link);
        if (error != ENOENT) return failure(ReadFailure::Kind::system, error);
        // A link to nothing: writing would create a file wherever it points.
        if (::lstat(name.constData(), &st) == 0) return failure(ReadFailure::Kind::danglingLink);
        return failure(ReadFailure::Kind::missing);
    }
    struct stat st {};
    if (::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) return failure(ReadFailure::Kind::notRegular);
    if (st.st_size > cap) return failure(ReadFailure::Kind::tooLarge, 0, cap);
    Read out{{}, mode_t(st.st_mode & 07777), st.st_uid, st.st_gid};
    out.bytes.reserve(qsizetype(st.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(file.fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return failure(ReadFailure::Kind::system, errno);
        if (n == 0) break;
        // With a cap of 100, 90 bytes held and 20 more read, the file is refused; exactly 100
        // passes.
        if (out.bytes.size() + n > cap) return failure(ReadFailure::Kind::tooLarge, 0, cap); // grew
        out.bytes.append(buffer, qsizetype(n));
    }
    return out;
}

Outcome replace(const QString& path, QByteArrayView bytes, const Replace& how) {
    const QFileInfo info(path);
    const QByteArray target = QFile::encodeName(path);
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    const QByteArray name = QFile::encodeName(info.fileName());

    struct stat old {};
    // lstat looks at the name itself: when it is a link, the rename puts the new file in the
    // link's place and its target is not touched.
    const bool exists = ::lstat(target.constData(), &old) == 0;
    if (exists && S_ISDIR(old.st_mode)) return QStringLiteral("%1 is a folder").arg(path);

    const bool keepOld = exists && S_ISREG(old.st_mode);
    // A new file is made with the process's umask, as any other; a replaced one keeps its
    // mode, set before a byte is written.
    const bool setMode = keepOld || how.forceMode;
    QByteArray temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temporary = temporaryName(folder, name);
        // Created new: a name planted beside the file, link or not, is never written.
        fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    setMode ? 0600 : how.newMode);
        // A taken name leads to another try, up to 16; other errors end it at once.
        if (fd < 0 && errno != EEXIST) return systemError(errno);
    }
    if (fd < 0) return QStringLiteral("no temporary file could be made beside %1").arg(path);
    Fd file(fd);
    // The error comes in by value, read before unlink can change errno.
    const auto abandon = [&](int error) -> Outcome {
        ::unlink(temporary.constData());
        return systemError(error);
    };
    // Only root may give a file away; anyone else keeps it as their own.
    if (keepOld && ::fchown(fd, old.st_uid, old.st_gid) != 0) {
    }
    // Set after the change of owner, which may clear the setuid and setgid bits. An old 0644 file
    // stays 0644, unless forceMode asks for newMode.
    const mode_t mode = how.forceMode ? how.newMode : mode_t(old.st_mode & 07777);
    if (setMode && ::fchmod(fd, mode) != 0) return abandon(errno);
    int error = 0;
    if (!writeAll(fd, bytes, error)) return abandon(error);
    // The bytes reach the disk before the name does, or a crash could leave the target short or
    // empty.
    if (::fsync(fd) != 0) return abandon(errno);
    // Ownership leaves the guard so that close() can be checked here and is not called twice on a
    // number that may be in use again.
    file.fd = -1;
    if (::close(fd) != 0) return abandon(errno);
    // Last chance to stop: the new file is complete, the old one still in place. The caller's
    // failure is returned as it came.
    if (how.beforeRename) {
        const Outcome ready = how.beforeRename();
        if (!ready) {
            ::unlink(temporary.constData());
            return ready;
        }
    }
    if (::rename(temporary.constData(), target.constData()) != 0) return abandon(errno);
    // The rename itself reaches the disk.
    if (const Fd dir(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); dir.fd >= 0)
        ::fsync(dir.fd);
    return Done{};
}

bool makeFolder(const QString& path, mode_t mode) {
    const QFileInfo info(path);
    if (info.isDir()) return true;
    QDir().mkpath(info.absolutePath());
    // `mode`, less the umask, goes to the last folder alone; parents get the default. EEXIST
    // counts as success, since another process may have made the folder after the check.
    return ::mkdir(QFile::encodeName(path).constData(), mode) == 0 || errno == EEXIST;
}

bool tighten(const QString& path, mode_t mode) {
    // Opened without following a link and changed through the descriptor, so a name swapped
    // meanwhile cannot send the change elsewhere.
    const Fd file(::open(QFile::encodeName(path).constData(),
                         O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat st {};
    if (file.fd < 0 || ::fstat(file.fd, &st) != 0) return false;
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return false;
    // The mode is matched exactly, special bits included, and may add bits as well as remove them.
    if ((st.st_mode & 07777) == mode) return true;
    return ::fchmod(file.fd, mode) == 0;
}

} // namespace Disk
