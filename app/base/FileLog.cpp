/*
 * Lines are formatted on the calling thread, printed to err_ there and queued under mutex_; one
 * writer thread takes the queue in batches and does the file work with the lock released. While
 * that thread runs, fd_, dir_, givenUp_ and saidInPlace_ belong to it, which is why no lock guards
 * them. The file is opened by the first append, turned over near kRotateAt and, when it cannot be
 * opened, emptied or written, given up for good. The destructor joins the writer, which drains the
 * queue, before it closes the descriptors.
 */
#include "base/FileLog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <atomic>

#include <cerrno>
#include <cstring>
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

// Read by whichever thread emits a Qt message, hence atomic; null sends messages on to the handler
// kept in qtBefore.
std::atomic<FileLog*> qtMessagesTo{nullptr};
QtMessageHandler qtBefore = nullptr;

void qtMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    FileLog* log = qtMessagesTo.load();
    if (!log || !text.startsWith(kPrefix)) {
        if (qtBefore) qtBefore(type, context, text);
        return;
    }
    // Critical and fatal messages become warnings too, as Level has nothing above.
    log->write(type == QtDebugMsg  ? FileLog::Level::debug
               : type == QtInfoMsg ? FileLog::Level::info
                                   : FileLog::Level::warning,
               text);
}

} // namespace

void FileLog::takeQtMessages() {
    // The handler goes in just when no log was taking messages: installing it a second time would
    // store qtMessage in qtBefore, and a message passed on would call itself without end.
    if (qtMessagesTo.exchange(this) == nullptr) qtBefore = qInstallMessageHandler(qtMessage);
}

FileLog::FileLog(QString folder, bool debug, std::FILE* err)
    : folder_(std::move(folder)),
      path_(folder_.isEmpty() ? QString() : folder_ + QStringLiteral("/brisel.log")), debug_(debug),
      err_(err) {
    // Started in the body, once the members run() uses are built. With no folder there is no
    // thread, which flush() and the destructor tell by joinable().
    if (!path_.isEmpty()) writer_ = std::thread([this] { run(); });
}

FileLog::~FileLog() {
    FileLog* self = this;
    // A log that another has since replaced leaves the handler in place. A failed exchange
    // overwrites `self` with the current pointer, so `this` is copied first.
    if (qtMessagesTo.compare_exchange_strong(self, nullptr)) qInstallMessageHandler(qtBefore);
    if (!writer_.joinable()) return;
    {
        std::lock_guard lock(mutex_);
        // Set under the lock, or run() could test its condition, miss the wake-up and sleep while
        // join() waits for it.
        stopping_ = true;
    }
    wake_.notify_one();
    writer_.join();
    if (fd_ >= 0) ::close(fd_);
    if (dir_ >= 0) ::close(dir_);
}

QString FileLog::defaultFolder() {
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // An unset variable gives an empty string, which is not absolute and so takes the fallback as
    // well.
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
        // The time is read under the lock, so lines are queued in the order their times were
        // taken.
        queue_.push_back(fileLine(now(), level, text));
    }
    wake_.notify_one();
}

void FileLog::flush() {
    if (!writer_.joinable()) return;
    std::unique_lock lock(mutex_);
    // An empty queue is not enough: run() empties it before writing, and busy_ covers that batch.
    drained_.wait(lock, [this] { return queue_.empty() && !busy_; });
}

void FileLog::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        // Lines still queued at the stop are written before the thread ends.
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

void FileLog::say(const QString& text) {
    if (!err_) return;
    std::fprintf(err_, "%s\n", text.toLocal8Bit().constData());
    std::fflush(err_);
}

void FileLog::giveUp(const QString& why) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    givenUp_ = true;
    say(kPrefix + why + QStringLiteral("; the log goes to standard error only."));
}

bool FileLog::open() {
    if (givenUp_) return false;
    // The text, errno included, is built before giveUp() runs, whose close() could change errno.
    const auto failed = [this](const QString& what) {
        giveUp(what.arg(path_, QString::fromLocal8Bit(std::strerror(errno))));
        return false;
    };
    // dir_ stays open across turnOver(), so the folder is made and checked once and later opens
    // reuse it.
    if (dir_ < 0) {
        Disk::makeFolder(folder_, 0700);
        // The folder checked is the one written in: every name below is opened through it.
        dir_ = ::open(QFile::encodeName(folder_).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir_ < 0) return failed(QStringLiteral("the folder of %1 cannot be opened (%2)"));
        struct stat st {};
        if (::fstat(dir_, &st) != 0) return failed(QStringLiteral("the folder of %1 cannot be read (%2)"));
        if (st.st_uid != ::getuid()) {
            giveUp(QStringLiteral("the folder of %1 belongs to another user").arg(path_));
            return false;
        }
        if ((st.st_mode & 0777) != 0700 && ::fchmod(dir_, 0700) != 0)
            return failed(QStringLiteral("the folder of %1 cannot be made private (%2)"));
    }
    // O_NOFOLLOW refuses a link under this name, and O_NONBLOCK keeps the open from hanging on a
    // FIFO that has no reader.
    fd_ = ::openat(dir_, "brisel.log", O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK,
                   0600);
    if (fd_ < 0) return failed(QStringLiteral("%1 cannot be opened (%2)"));
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid()) {
        giveUp(QStringLiteral("%1 is not a plain file of the user's").arg(path_));
        return false;
    }
    // A second name may be another file of the user's: nothing is added to it.
    if (st.st_nlink > 1) {
        giveUp(QStringLiteral("%1 has another name, so it may be another file").arg(path_));
        return false;
    }
    // The mode given to openat counts for a new file only; one that was there already is brought
    // to 0600 here.
    if ((st.st_mode & 0777) != 0600) ::fchmod(fd_, 0600);
    return true;
}

bool FileLog::turnOver() {
    ::close(fd_);
    fd_ = -1;
    // The rename replaces an earlier brisel.log.1, and open() then creates a fresh file.
    if (::renameat(dir_, "brisel.log", dir_, "brisel.log.1") == 0) return open();
    const QString why = QString::fromLocal8Bit(std::strerror(errno));
    if (!open()) return false;
    // Kept within its size all the same: the old lines go, the log goes on.
    if (::ftruncate(fd_, 0) != 0) {
        giveUp(QStringLiteral("%1 cannot be emptied (%2)")
                   .arg(path_, QString::fromLocal8Bit(std::strerror(errno))));
        return false;
    }
    if (!saidInPlace_) {
        saidInPlace_ = true;
        say(kPrefix +
            QStringLiteral("%1 cannot be moved to %1.1 (%2); it starts again from empty.").arg(path_, why));
    }
    return true;
}

void FileLog::append(const QByteArray& bytes) {
    if (fd_ < 0 && !open()) return;
    struct stat st {};
    // With 1048500 bytes in the file, a line of 100 makes 1048600, past 1048576, so the file is
    // turned over first. An empty file is exempt: a single line above the limit is still written.
    if (::fstat(fd_, &st) == 0 && st.st_size > 0 && st.st_size + bytes.size() > kRotateAt && !turnOver())
        return;
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd_, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write of zero bytes sets no errno, so the message would name some earlier error.
            if (n == 0) errno = EIO;
            giveUp(QStringLiteral("%1 cannot be written (%2)")
                       .arg(path_, QString::fromLocal8Bit(std::strerror(errno))));
            return;
        }
        done += n;
    }
}
