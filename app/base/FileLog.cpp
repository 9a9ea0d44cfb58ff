#include "base/FileLog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/Disk.h"

namespace {

const QString kPrefix = QStringLiteral("Brisel: ");

const char* levelName(FileLog::Level level) {
    switch (level) {
    case FileLog::Level::debug:
        return "debug";
    case FileLog::Level::warning:
        return "warning";
    case FileLog::Level::info:
        break;
    }
    return "info";
}

// Now in local time with its offset, which Qt writes only for a fixed offset.
QString now() {
    const QDateTime local = QDateTime::currentDateTime();
    return local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

} // namespace

FileLog::FileLog(QString folder, bool debug, std::FILE* err)
    : folder_(std::move(folder)),
      path_(folder_.isEmpty() ? QString() : folder_ + QStringLiteral("/brisel.log")), debug_(debug),
      err_(err) {
    if (!path_.isEmpty()) writer_ = std::thread([this] { run(); });
}

FileLog::~FileLog() {
    if (!writer_.joinable()) return;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    writer_.join();
    if (fd_ >= 0) ::close(fd_);
}

QString FileLog::defaultFolder() {
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (!QDir::isAbsolutePath(state)) state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QStringLiteral("/brisel");
}

bool FileLog::debugAsked() {
    return qEnvironmentVariable("BRISEL_LOG").compare(QStringLiteral("debug"), Qt::CaseInsensitive) == 0;
}

QByteArray FileLog::fileLine(const QString& isoTime, Level level, const QString& text) {
    QString body = text.startsWith(kPrefix) ? text.mid(kPrefix.size()) : text;
    for (QChar& c : body)
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) c = QLatin1Char(' ');
    return (isoTime + QLatin1Char(' ') + QLatin1String(levelName(level)) + QLatin1Char(' ') + body).toUtf8() +
           '\n';
}

void FileLog::write(Level level, const QString& text) {
    if (level == Level::debug && !debug_) return;
    if (err_) {
        std::fprintf(err_, "%s\n", text.toLocal8Bit().constData());
        std::fflush(err_);
    }
    if (path_.isEmpty()) return;
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(fileLine(now(), level, text));
    }
    wake_.notify_one();
}

void FileLog::flush() {
    if (!writer_.joinable()) return;
    std::unique_lock lock(mutex_);
    drained_.wait(lock, [this] { return queue_.empty() && !busy_; });
}

void FileLog::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty() && stopping_) return;
        std::deque<QByteArray> lines;
        lines.swap(queue_);
        busy_ = true;
        lock.unlock();
        for (const QByteArray& l : lines)
            append(l);
        lock.lock();
        busy_ = false;
        drained_.notify_all();
    }
}

void FileLog::append(const QByteArray& bytes) {
    const QByteArray file = QFile::encodeName(path_);
    if (fd_ >= 0) {
        struct stat st {};
        if (::fstat(fd_, &st) == 0 && st.st_size > 0 && st.st_size + bytes.size() > kRotateAt) {
            ::close(fd_);
            fd_ = -1;
            ::rename(file.constData(), QFile::encodeName(path_ + QStringLiteral(".1")).constData());
        }
    }
    if (fd_ < 0) {
        if (!Disk::makeFolder(folder_, 0700)) return;
        fd_ = ::open(file.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK,
                     0600);
        if (fd_ < 0) return;
        struct stat st {};
        // Only a regular file of ours; an old file made with a looser mode is tightened.
        if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid()) {
            ::close(fd_);
            fd_ = -1;
            return;
        }
        if ((st.st_mode & 0777) != 0600) ::fchmod(fd_, 0600);
        // A file already past the size is moved aside before the first line.
        if (st.st_size > 0 && st.st_size + bytes.size() > kRotateAt) {
            ::close(fd_);
            fd_ = -1;
            ::rename(file.constData(), QFile::encodeName(path_ + QStringLiteral(".1")).constData());
            append(bytes);
            return;
        }
    }
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd_, bytes.constData() + done, size_t(bytes.size() - done));
        if (n <= 0) return;
        done += n;
    }
}
