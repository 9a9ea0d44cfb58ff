/*
 * Asks a release feed for a newer version and, on an AppImage copy, swaps the program file for the
 * new one and starts it again. A check reads the feed through `Https::Exchange`, lets
 * `Updater::latestFrom` judge the answer and leaves the release in the live state, where an
 * install later picks it up. An install fetches the signature first, then streams the program into
 * a new file beside the old one while hashing it, and renames it into place only once the
 * signature holds. The work runs in coroutines that the `Updates` object may not outlive, so after
 * a wait they look at a `QPointer` to it before touching members.
 */
#include "features/Updates.h"

#include "base/Log.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QNetworkReply>
#include <QPointer>
#include <QProcess>
#include <QTimer>

#include <sodium.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/Result.h"
#include "base/Wake.h"
#include "model/BriselModel.h"
#include "model/LiveState.h"
#include "services/Https.h"
#include "services/ServerText.h"
#include "services/SettingsStore.h"

namespace {

constexpr std::chrono::milliseconds kFeedTimeout{20'000};
// 1 GiB. The cast comes before the shift so that the arithmetic is done in 64 bits.
constexpr qint64 kMaxDownload = qint64(1) << 30;
constexpr qint64 kMaxSignature = 64 << 10;

// The bytes so far and the size the server declared.
using Progress = std::function<void(qint64, qint64)>;

// `why` completes the sentence and brings its own full stop.
QString noUpdate(const QString& why) {
    return QStringLiteral("Could not update: %1").arg(why);
}

// A file that did not exist before, beside `target`, mode 0600, never through a link.
struct NewFile {
    // Empty means there is no file to remove, which is what the destructor goes by.
    QString path;
    int fd = -1;
    // Every early return of an install passes through here, so a half-written or refused download
    // does not stay on disk.
    ~NewFile() {
        if (fd >= 0) ::close(fd);
        if (!path.isEmpty()) ::unlink(QFile::encodeName(path).constData());
    }
    // Keeps the file: it has taken the target's place.
    void release() {
        path.clear();
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

// Tries up to eight random names, the number written as eight hex digits: 255 gives
// ".brisel-update-000000ff". The same folder means the same file system, which the later rename
// needs. Null when no name could be opened, for example in a folder that is not writable.
// libsodium must have been started before, as `replaceWith` does.
std::unique_ptr<NewFile> createBeside(const QString& target) {
    auto file = std::make_unique<NewFile>();
    const QString dir = QFileInfo(target).absolutePath();
    for (int tries = 0; tries < 8 && file->fd < 0; ++tries) {
        file->path = QStringLiteral("%1/.brisel-update-%2")
                         .arg(dir)
                         .arg(randombytes_random(), 8, 16, QLatin1Char('0'));
        file->fd = ::open(QFile::encodeName(file->path).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        // With O_EXCL a failed open may mean that the name belongs to someone else's file;
        // clearing the path keeps the destructor from deleting it.
        if (file->fd < 0) file->path.clear();
    }
    if (file->fd < 0) return nullptr;
    return file;
}

// `write` may take fewer bytes than offered, so this goes on from where it stopped until nothing
// is left. An interrupted call is repeated; any other error gives false, with part of the data
// perhaps already written.
bool writeAll(int fd, const QByteArray& data) {
    const char* at = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, at, size_t(left));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        at += n;
        left -= n;
    }
    return true;
}

// One hop of a download: streams the answer to `sink` as it arrives, never more than a few
// buffers in memory, within the limits of time and rate; a redirect's answer is not read but
// puts its target in `next`. A failure is the error line. `progress` hears the bytes so far
// and the declared size, when the answer declares one.
QCoro::Task<Outcome> downloadHop(QNetworkAccessManager& network, QUrl url, qint64 most,
                                 Updates::DownloadLimits limits,
                                 const std::function<bool(const QByteArray&)>& sink, const Progress& progress,
                                 QUrl& next) {
    using std::chrono::milliseconds;
    QNetworkRequest request(url);
    // Redirects are followed here, hop by hop, so that every hop's address is checked and no
    // byte of a redirect's own answer reaches the download.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // When this timeout ends the transfer, Qt reports OperationCanceledError, which is turned into
    // the "sent nothing" line below.
    request.setTransferTimeout(int(limits.silence.count()));
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Brisel-Updater"));
    // Set before `abort`, whose own cancel error would otherwise be taken for a silent server.
    std::optional<QString> stopped; // why we ended it
    std::unique_ptr<QNetworkReply> reply(network.get(request));
    QNetworkReply* r = reply.get();
    // With a bounded buffer Qt stops taking data from the socket until `read` makes room, so a
    // slow sink does not let the answer pile up in memory.
    r->setReadBufferSize(1 << 20);
    Wake wake;
    wake.on(r, &QNetworkReply::readyRead);
    wake.on(r, &QNetworkReply::finished);
    wake.on(r, &QNetworkReply::metaDataChanged);
    // The rate is looked at once a window and the deadline at least once a second.
    QTimer tick;
    tick.setInterval(std::min<milliseconds>(limits.window, milliseconds(1000)));
    wake.on(&tick, &QTimer::timeout);
    tick.start();
    QElapsedTimer clock;
    clock.start();
    // At least 1, since the allowance divides by it.
    const qint64 rate = std::max<qint64>(1, limits.minimumRate);
    // Milliseconds allowed for `length` bytes: the base plus the time they take at the minimum
    // rate. At 50,000 bytes a second, 10,000,000 bytes add 200,000 ms.
    const auto allowance = [&](qint64 length) { return limits.base.count() + length * 1000 / rate; };
    // Until the server declares a size, the deadline is the one for the largest download accepted.
    qint64 deadline = allowance(most);
    bool sized = false;
    std::optional<qint64> size;
    qint64 total = 0, windowStart = 0, windowBytes = 0;
    const auto stop = [&](const QString& why) {
        stopped = why;
        r->abort();
    };
    // Each turn handles what has arrived and sleeps on `wake` only when there is nothing to read.
    // Bytes of an error answer such as a 404 also go to `sink`, so a caller must drop what it
    // gathered when the outcome is a failure.
    while (!stopped) {
        // A redirect's own answer is neither sized nor read: its bytes are not the download.
        const int code = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (code >= 300 && code < 400) {
            if (r->isFinished()) break;
            co_await wake.next();
            continue;
        }
        // The status attribute becomes valid once the headers are in, so the declared length is
        // looked at once, and before the first byte is read.
        if (!sized && r->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
            sized = true;
            bool known = false;
            const qint64 declared = r->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
            if (known && declared > most) {
                stop(QStringLiteral("the download is larger than expected."));
                break;
            }
            if (known) deadline = allowance(std::max<qint64>(0, declared));
            // Zero or unknown leaves `size` unset, so `progress` is never called with a size it
            // could not divide by.
            if (known && declared > 0) size = declared;
        }
        const QByteArray piece = r->read(1 << 20);
        if (!piece.isEmpty()) {
            total += piece.size();
            windowBytes += piece.size();
            // Checked on the bytes that really came, since a server may declare no length or a
            // wrong one.
            if (total > most) {
                stop(QStringLiteral("the download is larger than expected."));
                break;
            }
            if (!sink(piece)) {
                stop(QStringLiteral("the download could not be written."));
                break;
            }
            if (size && progress) progress(total, *size);
            // Reads again at once, so that a reply that has finished is drained of its buffered
            // bytes before `isFinished` ends the loop.
            continue;
        }
        if (r->isFinished()) break;
        const qint64 now = clock.elapsed();
        if (now >= deadline) {
            stop(QStringLiteral("the download took longer than its size allows."));
            break;
        }
        if (now - windowStart >= limits.window.count()) {
            // Bytes per window against the minimum rate, multiplied out to avoid rounding. With a
            // rate of 1000 and a window of 10,000 ms, 9,000 bytes give 9,000,000 < 10,000,000 and
            // end the download; 10,000 bytes pass.
            if (windowBytes * 1000 < rate * (now - windowStart)) {
                stop(QStringLiteral("the download is too slow (under %1 KB a second).")
                         .arg(std::max<qint64>(1, rate / 1000)));
                break;
            }
            windowStart = now;
            windowBytes = 0;
        }
        co_await wake.next();
    }
    // Our own reason goes first: after `abort` the reply carries an error as well.
    if (stopped) co_return *stopped;
    if (r->error() == QNetworkReply::OperationCanceledError)
        co_return QStringLiteral("the server sent nothing for %1 s.")
            .arg(std::max<qint64>(1,
                                  std::chrono::duration_cast<std::chrono::seconds>(limits.silence).count()));
    if (r->error() != QNetworkReply::NoError) co_return ServerText::shown(r->errorString());
    const int status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status >= 300 && status < 400) {
        const QUrl to = r->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
        if (to.isValid() && !to.isEmpty()) {
            // A redirect target may be relative, so it is resolved against the address that
            // answered.
            next = r->url().resolved(to);
            co_return Done{};
        }
    }
    // Only a 200 counts as the whole file; a redirect status without a usable target ends here
    // too.
    if (status != 200) co_return QStringLiteral("the server answered %1.").arg(status);
    co_return Done{};
}

// Streams a download to `sink`: https only (http only to this machine) on every hop, the
// first and each of at most five redirects.
QCoro::Task<Outcome> download(QNetworkAccessManager& network, QUrl url, qint64 most,
                              Updates::DownloadLimits limits, std::function<bool(const QByteArray&)> sink,
                              Progress progress = {}) {
    // Hop 0 is the address given and hops 1 to 5 are redirects, so at most six requests are made.
    // Each hop gets its own deadline and rate window.
    for (int hop = 0; hop <= 5; ++hop) {
        if (!Https::allowed(url))
            co_return hop == 0 ? QStringLiteral("the download address must use https.")
                               : QStringLiteral("the download was sent on to an address that is not https.");
        QUrl next;
        const Outcome fetched = co_await downloadHop(network, url, most, limits, sink, progress, next);
        // `next` stays empty unless the hop was a redirect, so an empty one means that the file
        // has arrived.
        if (!fetched || next.isEmpty()) co_return fetched;
        url = next;
    }
    co_return QStringLiteral("the download was sent on too many times.");
}

} // namespace

Updates::Updates(Context context)
    : c_(context), where_(Updater::where(QCoreApplication::applicationFilePath())) {
    // Kept as a member so that what happens after a successful install can be replaced.
    quit_ = [] { QCoreApplication::quit(); };
}

QString Updates::downloadingText(const QString& version, std::optional<int> percent) {
    const QString line = QStringLiteral("Downloading %1…").arg(version);
    return percent ? line + QStringLiteral(" %1%").arg(*percent) : line;
}

// A stored key takes the place of the built-in one even when it cannot be parsed; the built-in key
// is used only when none is stored.
bool Updates::updatesItself() const {
    return Updater::parseKey(c_.store.text(publicKeyKey).value_or(Updater::builtInKey())).has_value();
}

QString Updates::howToUpdate() const {
    // Without the release key a download cannot be checked, so this copy does not take it.
    if (where_.kind == Updater::Install::appImage && !updatesItself())
        return QStringLiteral("Download the new AppImage from the release page.");
    return Updater::howToUpdate(where_.kind);
}

// Checks at once if the setting allows it, then every 24 hours. The timer runs even while
// automatic checks are off, and the setting is read at each tick, so switching it on needs no
// restart. A second call does nothing, because `timer_` is already set.
void Updates::scheduleUpdateChecks() {
    if (where_.kind == Updater::Install::buildFolder || timer_) return;
    if (c_.settings.autoUpdate()) checkForUpdate(true);
    timer_ = std::make_unique<QTimer>();
    timer_->setInterval(std::chrono::hours(24));
    const QPointer<Updates> self(this);
    QObject::connect(timer_.get(), &QTimer::timeout, this, [self] {
        if (self && self->c_.settings.autoUpdate()) self->checkForUpdate(true);
    });
    timer_->start();
}

// The task is dropped on purpose of the call: a QCoro task starts right away and runs on without
// its handle.
void Updates::checkForUpdate(bool quietly) {
    check(quietly);
}

// A quiet check only logs its failures and "latest version" results, but a release that is found
// is shown either way. Failures other than a 404 leave an update offered earlier in place.
QCoro::Task<> Updates::check(bool quietly) {
    const QPointer<Updates> self(this);
    const QString current = Updater::currentVersion();
    // Uses members through `this`, so after a `co_await` it may be called only once `self` has
    // been checked.
    const auto report = [&](const QString& line) {
        c_.log.line(QStringLiteral("Brisel: update check: ") + line);
        if (!quietly) c_.live.setUpdateMessage(line);
    };
    const QString repo = c_.settings.updateRepo();
    const auto host = Updater::feedHost(c_.store.text(hostKey).value_or(defaultHost));
    if (!Updater::repoNameValid(repo)) {
        report(QStringLiteral("Could not check: “%1” is not a repository name (owner/name).").arg(repo));
        co_return;
    }
    if (!host) {
        report(QStringLiteral("Could not check: the release feed must be an https address."));
        co_return;
    }
    QNetworkRequest request(Updater::releaseURL(*host, repo));
    request.setRawHeader("Accept", "application/vnd.github+json");
    request.setRawHeader("User-Agent", "Brisel-Updater");
    Https::Limits limits;
    limits.silence = std::min(kFeedTimeout, limits_.silence);
    limits.overall = kFeedTimeout;
    Https::Exchange exchange(network_, request, "GET", {}, limits);
    const int status = co_await exchange.head();
    if (!self) co_return;
    // A 404 is taken as a repository without a release, hence nothing newer, and any earlier offer
    // is withdrawn.
    if (status == 404) {
        c_.live.setUpdate(std::nullopt);
        report(QStringLiteral("You have the latest version (%1).").arg(current));
        co_return;
    }
    if (status != 200) {
        report(QStringLiteral("Could not check: %1")
                   .arg(status ? QStringLiteral("the release feed answered %1.").arg(status)
                               : ServerText::shown(exchange.errorString())));
        co_return;
    }
    const auto body = co_await exchange.body();
    if (!self) co_return;
    if (!body) {
        report(QStringLiteral("Could not check: %1").arg(ServerText::shown(exchange.errorString())));
        co_return;
    }
    const Updater::Latest latest = Updater::latestFrom(*body, current, Updater::architecture());
    if (const auto* error = std::get_if<QString>(&latest)) {
        report(QStringLiteral("Could not check: %1.").arg(*error));
        co_return;
    }
    std::optional<Updater::Release> release = std::get<std::optional<Updater::Release>>(latest);
    // An AppImage copy that installs can take only a release it can install, and says why it
    // takes none.
    if (release && canInstall() && (release->zip.isEmpty() || release->signature.isEmpty())) {
        c_.live.setUpdate(std::nullopt);
        report(QStringLiteral("Version %1 is out, but it has no signed AppImage for this computer (%2).")
                   .arg(release->version, Updater::architecture()));
        co_return;
    }
    // Also called with none, which clears an offer left by an earlier check.
    c_.live.setUpdate(release);
    if (!release) {
        report(QStringLiteral("You have the latest version (%1).").arg(current));
        co_return;
    }
    QString line = QStringLiteral("Version %1 is available.").arg(release->version);
    // Empty for an AppImage that can check signatures, so the line then ends after "is available."
    if (const QString how = howToUpdate(); !how.isEmpty()) line += QLatin1Char(' ') + how;
    c_.live.setUpdateMessage(line);
}

void Updates::installUpdate() {
    install();
}

// Takes the release the last check left in the live state. `installing_` is set before the first
// wait, so a second request during a download returns without starting another.
QCoro::Task<> Updates::install() {
    const auto release = c_.live.update();
    if (!release || installing_) co_return;
    if (!canInstall()) {
        c_.live.setUpdateMessage(
            QStringLiteral("Version %1 is available. %2").arg(release->version, howToUpdate()));
        co_return;
    }
    installing_ = true;
    const QPointer<Updates> self(this);
    c_.live.setUpdateMessage(downloadingText(release->version, std::nullopt));
    const auto line = co_await replaceWith(*release);
    // No line means either that the new program is in place or that this object is gone, which the
    // next check tells apart.
    if (!self) co_return;
    installing_ = false;
    if (line) {
        c_.log.warning(QStringLiteral("Brisel: ") + *line);
        c_.live.setUpdateMessage(*line);
    }
}

// Returns the line to show on failure, or none. The order is what protects the old program:
// signature, download, verification, flush to disk, rename, and only then the relaunch. `release`
// is taken by value because the coroutine outlives the caller's expression.
QCoro::Task<std::optional<QString>> Updates::replaceWith(Updater::Release release) {
    const QPointer<Updates> self(this);
    const auto key = Updater::parseKey(c_.store.text(publicKeyKey).value_or(Updater::builtInKey()));
    if (!key) co_return noUpdate(QStringLiteral("no release key is set, so the download cannot be checked."));
    // Never back to an older release, or the same one again, whatever the feed said.
    if (Updater::compareVersions(release.version, Updater::currentVersion()) <= 0)
        co_return noUpdate(QStringLiteral("version %1 is not newer than this one.").arg(release.version));
    // Needed before the random file name and the hashing below; a repeated call does no harm.
    if (sodium_init() < 0) co_return noUpdate(QStringLiteral("the signature library did not start."));

    // Fetched first because it is small: a missing signature ends the install before the large
    // download begins.
    QByteArray signature;
    // Named, not temporaries of the co_await: see OffThread.h.
    const std::function<bool(const QByteArray&)> keepSignature = [&](const QByteArray& piece) {
        signature += piece;
        return true;
    };
    const Outcome signatureRead =
        co_await download(network_, release.signature, kMaxSignature, limits_, keepSignature);
    if (!self) co_return std::nullopt;
    if (!signatureRead) co_return noUpdate(signatureRead.error());

    // The new file is written beside the old one, so that one rename swaps them and any
    // failure before it leaves the old program as it was.
    const QString target = where_.appImage;
    auto file = createBeside(target);
    if (!file) co_return noUpdate(QStringLiteral("cannot write beside %1.").arg(target));
    crypto_generichash_state hashing;
    // An unkeyed hash of the greatest length, 64 bytes, the size `Updater::verify` insists on.
    crypto_generichash_init(&hashing, nullptr, 0, crypto_generichash_BYTES_MAX);
    const int fd = file->fd;
    const std::function<bool(const QByteArray&)> hashAndWrite = [&](const QByteArray& piece) {
        crypto_generichash_update(&hashing, reinterpret_cast<const unsigned char*>(piece.constData()),
                                  size_t(piece.size()));
        return writeAll(fd, piece);
    };
    // The share is shown when the server gives the size, once a whole percent more has come.
    int shown = -1;
    const QString version = release.version;
    const Progress progress = [&, self, version](qint64 got, qint64 size) {
        // 5,242,880 of 20,971,520 bytes gives 25. The cap covers a server that sends more than it
        // declared.
        const int percent = int(std::min<qint64>(100, got * 100 / size));
        if (!self || percent == shown) return;
        shown = percent;
        c_.live.setUpdateMessage(Updates::downloadingText(version, percent));
    };
    const Outcome fetched =
        co_await download(network_, release.zip, kMaxDownload, limits_, hashAndWrite, progress);
    if (!self) co_return std::nullopt;
    if (!fetched) co_return noUpdate(fetched.error());
    QByteArray hash(crypto_generichash_BYTES_MAX, '\0');
    crypto_generichash_final(&hashing, reinterpret_cast<unsigned char*>(hash.data()), size_t(hash.size()));
    // Until this passes, the file has mode 0600 and a temporary name, so it cannot be started as
    // the program.
    if (!Updater::verify(*key, signature, hash, release.fileName, release.version))
        co_return QStringLiteral("The download is not signed with the release key, so it was not installed.");
    // The contents are flushed before the rename, so that after a crash the program's name does
    // not lead to a file whose data never reached the disk.
    if (::fchmod(fd, 0755) != 0 || ::fsync(fd) != 0)
        co_return noUpdate(QStringLiteral("the new program could not be written."));
    if (::rename(QFile::encodeName(file->path).constData(), QFile::encodeName(target).constData()) != 0)
        co_return noUpdate(QStringLiteral("the new program could not take the old one's place."));
    // Besides keeping the file, this closes the write descriptor; Linux refuses to execute a file
    // that is open for writing.
    file->release();
    // The rename itself reaches the disk.
    if (const int dir = ::open(QFile::encodeName(QFileInfo(target).absolutePath()).constData(),
                               O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    // The paths go to the shell as arguments, never inside the script.
    const QStringList args = {QStringLiteral("-c"), Updater::relaunchScript(), QStringLiteral("sh"),
                              QString::number(waitFor_ ? waitFor_ : QCoreApplication::applicationPid()),
                              target};
    // The new program is already in place here, so a failed start is reported as installed, not as
    // a failed update.
    if (!QProcess::startDetached(QStringLiteral("/bin/sh"), args))
        co_return QStringLiteral("Version %1 is installed; start Brisel again to use it.")
            .arg(release.version);
    c_.live.setUpdateMessage(
        QStringLiteral("Version %1 is installed; Brisel starts again.").arg(release.version));
    // Comes after the shell has started, since the script waits for this process to end: 300 polls
    // of 0.2 s, about a minute, before it starts the new program.
    quit_();
    co_return std::nullopt;
}
