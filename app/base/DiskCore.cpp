/*
 * Reads a file through a bounded loop, and replaces one by writing a temporary file beside it and
 * renaming that over the name. Reading and tightening check the opened descriptor rather than the
 * name, so what was checked is what gets used. In a replace the order matters: owner, mode,
 * content, sync, close, the caller's hook, the rename, then a sync of the folder. A failure once
 * the temporary file exists, up to and including the rename, removes it and leaves the target
 * alone.
 */
#include "base/DiskCore.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace Disk::Core {

namespace {

std::string systemError(int error) {
    return std::strerror(error);
}

// Owns the descriptor and closes it on every return path; setting `fd` to -1 gives up that
// ownership.
struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
};

ReadFailure failure(ReadFailure::Kind kind, int error = 0, std::int64_t cap = 0) {
    return ReadFailure{kind, error, cap};
}

bool writeAll(int fd, std::string_view bytes, int& error) {
    const char* at = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, at, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write of zero bytes sets no errno, so EIO stands in and the loop cannot spin.
            error = n < 0 ? errno : EIO;
            return false;
        }
        at += n;
        left -= std::size_t(n);
    }
    return true;
}

std::string base36(std::uint64_t n) {
    std::string digits;
    // The body runs once even for 0, which gives "0"; 37 gives "11".
    do {
        digits.insert(digits.begin(), "0123456789abcdefghijklmnopqrstuvwxyz"[n % 36]);
        n /= 36;
    } while (n);
    return digits;
}

std::string temporaryName(const std::string& folder, const std::string& name) {
    // Seeded once per thread, so threads share no generator state. A name that is already taken is
    // handled by the retry in replace.
    static thread_local std::mt19937_64 random{std::random_device{}()};
    return folder + "/." + name + ".brisel-" + base36(random());
}

} // namespace

std::string ReadFailure::why() const {
    switch (kind) {
    case Kind::missing:
        return "it does not exist";
    case Kind::danglingLink:
        return "a link to a file that does not exist";
    case Kind::link:
        return "a link";
    case Kind::notRegular:
        return "not a regular file";
    case Kind::tooLarge:
        // The shift rounds down to whole MiB: 4194304 gives 4, and so does 5000000.
        return "larger than " + std::to_string(cap >> 20) + " MiB";
    case Kind::system:
        break;
    }
    return systemError(error);
}

Result<Read, ReadFailure> read(const std::string& path, std::int64_t cap, Links links) {
    std::string bytes;
    auto read = Core::read(path, cap, links,
                           Sink{[&](std::size_t n) { bytes.reserve(n); },
                                [&](const char* piece, std::size_t n) { bytes.append(piece, n); }});
    if (read) read.value().bytes = std::move(bytes);
    return read;
}

// On failure `into` may already have received pieces, so the caller must discard them.
Result<Read, ReadFailure> read(const std::string& path, std::int64_t cap, Links links, const Sink& into) {
    const char* name = path.c_str();
    // O_NONBLOCK lets the open of a FIFO return at once, and O_NOCTTY keeps a terminal from
    // becoming the controlling one.
    int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    if (links == Links::refuse) flags |= O_NOFOLLOW;
    Fd file(::open(name, flags));
    if (file.fd < 0) {
        // Saved first, because the lstat calls below can overwrite errno.
        const int error = errno;
        struct stat st {};
        // ELOOP also comes from a loop of links earlier in the path, so lstat confirms that the
        // name itself is a link.
        if (error == ELOOP && links == Links::refuse && ::lstat(name, &st) == 0 && S_ISLNK(st.st_mode))
            return failure(ReadFailure::Kind::link);
        if (error != ENOENT) return failure(ReadFailure::Kind::system, error);
        // A link to nothing: writing would create a file wherever it points.
        if (::lstat(name, &st) == 0) return failure(ReadFailure::Kind::danglingLink);
        return failure(ReadFailure::Kind::missing);
    }
    struct stat st {};
    if (::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) return failure(ReadFailure::Kind::notRegular);
    if (st.st_size > cap) return failure(ReadFailure::Kind::tooLarge, 0, cap);
    Read out{{}, mode_t(st.st_mode & 07777), st.st_uid, st.st_gid};
    into.reserve(std::size_t(st.st_size));
    std::int64_t size = 0;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(file.fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return failure(ReadFailure::Kind::system, errno);
        if (n == 0) break;
        // Checked before the append, so the sink never gets more than `cap` bytes. With a cap of
        // 100 and 90 read, a further 20 are refused.
        if (size + n > cap) return failure(ReadFailure::Kind::tooLarge, 0, cap); // grew
        into.append(buffer, std::size_t(n));
        size += n;
    }
    return out;
}

Result<Done, std::string> replace(const std::string& path, std::string_view bytes, const Replace& how) {
    const std::size_t slash = path.rfind('/');
    // The temporary file must share the target's folder, since a rename does not cross file
    // systems. "a" gives ".", "/a" gives "/" and "x/a" gives "x".
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const char* target = path.c_str();

    struct stat old {};
    // lstat looks at the name itself, so a link to a folder is not taken for a folder and will be
    // replaced.
    const bool exists = ::lstat(target, &old) == 0;
    if (exists && S_ISDIR(old.st_mode)) return path + " is a folder";

    const bool keepOld = exists && S_ISREG(old.st_mode);
    // A new file is made with the process's umask, as any other; a replaced one keeps its
    // mode, set before a byte is written.
    const bool setMode = keepOld || how.forceMode;
    std::string temporary;
    int fd = -1;
    // Only a name collision is tried again; other errors return at once.
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temporary = temporaryName(folder == "/" ? std::string() : folder, name);
        // Created new: a name planted beside the file, link or not, is never written.
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    setMode ? 0600 : how.newMode);
        if (fd < 0 && errno != EEXIST) return systemError(errno);
    }
    if (fd < 0) return "no temporary file could be made beside " + path;
    Fd file(fd);
    // The error comes in by value because unlink may change errno.
    const auto abandon = [&](int error) -> Result<Done, std::string> {
        ::unlink(temporary.c_str());
        return systemError(error);
    };
    // Only root may give a file away; anyone else keeps it as their own.
    if (keepOld && ::fchown(fd, old.st_uid, old.st_gid) != 0) {
    }
    // The old mode is zero when nothing existed, but then it is used only if `setMode` is true,
    // which requires `forceMode`.
    const mode_t mode = how.forceMode ? how.newMode : mode_t(old.st_mode & 07777);
    // Follows the fchown, since a change of owner can clear the set-user-ID and set-group-ID bits.
    if (setMode && ::fchmod(fd, mode) != 0) return abandon(errno);
    int error = 0;
    if (!writeAll(fd, bytes, error)) return abandon(error);
    // Without this sync, a crash after the rename could leave the new name with incomplete
    // content.
    if (::fsync(fd) != 0) return abandon(errno);
    // Released before the close, so the destructor does not close the same number twice.
    file.fd = -1;
    if (::close(fd) != 0) return abandon(errno);
    if (how.beforeRename && !how.beforeRename()) {
        ::unlink(temporary.c_str());
        return std::string("stopped before the rename");
    }
    if (::rename(temporary.c_str(), target) != 0) return abandon(errno);
    // The rename itself reaches the disk.
    if (const Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); dir.fd >= 0)
        ::fsync(dir.fd);
    return Done{};
}

bool tighten(const std::string& path, mode_t mode) {
    // Opened without following a link and changed through the descriptor, so a name swapped
    // meanwhile cannot send the change elsewhere.
    const Fd file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat st {};
    if (file.fd < 0 || ::fstat(file.fd, &st) != 0) return false;
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return false;
    // A mode that already matches succeeds without fchmod, which would fail for a process that
    // does not own the file.
    if ((st.st_mode & 07777) == mode) return true;
    return ::fchmod(file.fd, mode) == 0;
}

} // namespace Disk::Core
