/*
 * Picks a folder for the user's temporary files and creates new files in it. path() tries the
 * runtime folder first, which claim() has to accept, and otherwise turns to a folder made by
 * mkdtemp. claim() reports a refusal as text, and runtimeFolder() keeps only the fact of it.
 * createFile() takes the folder it is handed without checking it again.
 */
#include "base/PrivateFolder.h"

#include <QDir>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString why(const QString& folder, const char* what) {
    return folder + QStringLiteral(": ") + QString::fromUtf8(what);
}

// The fallback: a new folder that nobody else can have named in advance.
class FreshFolder {
  public:
    FreshFolder() {
        // mkdtemp writes the chosen letters over the X's in place, so the path is read back from
        // `pattern`. On failure `path` stays empty, which the destructor and createFile() both
        // take as no folder.
        QByteArray pattern = QFile::encodeName(QDir::tempPath() + QStringLiteral("/brisel-XXXXXX"));
        if (::mkdtemp(pattern.data())) path = QFile::decodeName(pattern);
    }
    ~FreshFolder() {
        if (!path.isEmpty()) QDir(path).removeRecursively();
    }
    QString path;
};

} // namespace

Outcome PrivateFolder::claim(const QString& folder) {
    const QByteArray name = QFile::encodeName(folder);
    // EEXIST proves nothing about what has the name, so the checks below decide.
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST) return why(folder, std::strerror(errno));
    // Opened without following a link, then checked through the descriptor, so nothing can
    // be swapped in between the check and the use.
    const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ELOOP) return why(folder, "is a symbolic link");
        if (errno == ENOTDIR) return why(folder, "is not a folder");
        return why(folder, std::strerror(errno));
    }
    struct stat st {};
    // The first objection wins, and each outcome passes the one close. Ownership comes before the
    // mode, so fchmod touches only our own folder: 0755 becomes 0700.
    Outcome refused = Done{};
    if (::fstat(fd, &st) != 0)
        refused = why(folder, std::strerror(errno));
    else if (!S_ISDIR(st.st_mode))
        refused = why(folder, "is not a folder");
    else if (st.st_uid != ::geteuid())
        refused = why(folder, "belongs to another user");
    else if ((st.st_mode & 07777) != 0700 && ::fchmod(fd, 0700) != 0)
        refused = why(folder, "cannot be made private");
    ::close(fd);
    return refused;
}

std::optional<QString> PrivateFolder::runtimeFolder() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty() || !QDir::isAbsolutePath(runtime)) return std::nullopt;
    const QString folder = runtime + QStringLiteral("/brisel");
    if (!claim(folder)) return std::nullopt;
    return folder;
}

QString PrivateFolder::path() {
    if (auto folder = runtimeFolder()) return *folder;
    return freshFolder();
}

QString PrivateFolder::freshFolder() {
    // Built on the first call only, so a failed mkdtemp is not tried again.
    static const FreshFolder fresh;
    return fresh.path;
}

std::optional<PrivateFolder::NewFile> PrivateFolder::createFile(const QString& suffix, const QString& folder,
                                                                const std::function<QString()>& stem) {
    if (folder.isEmpty()) return std::nullopt;
    // Only a taken name earns another try; the limit ends the loop when `stem` keeps repeating
    // itself.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const QString path = folder + QStringLiteral("/brisel-") +
                             (stem ? stem() : QString::number(QRandomGenerator::system()->generate64(), 16)) +
                             suffix;
        const int fd = ::open(QFile::encodeName(path).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return std::nullopt;
        }
        auto file = std::make_unique<QFile>();
        // From here the QFile closes the descriptor; if open fails, it is still ours to close.
        if (!file->open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            return std::nullopt;
        }
        return NewFile{path, std::move(file)};
    }
    return std::nullopt;
}
