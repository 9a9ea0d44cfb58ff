#include "features/Updates.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QNetworkReply>
#include <QPointer>
#include <QProcess>
#include <QTimer>

#include <sodium.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/Wake.h"
#include "model/BriselModel.h"
#include "services/Https.h"
#include "services/SettingsStore.h"

namespace {

constexpr std::chrono::milliseconds kFeedTimeout{20'000};
constexpr qint64 kMaxDownload = qint64(1) << 30;
constexpr qint64 kMaxSignature = 64 << 10;

QString noUpdate(const QString& why) {
    return QStringLiteral("Could not update: %1").arg(why);
}

// A file that did not exist before, beside `target`, mode 0600, never through a link.
struct NewFile {
    QString path;
    int fd = -1;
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

std::unique_ptr<NewFile> createBeside(const QString& target) {
    auto file = std::make_unique<NewFile>();
    const QString dir = QFileInfo(target).absolutePath();
    for (int tries = 0; tries < 8 && file->fd < 0; ++tries) {
        file->path = QStringLiteral("%1/.brisel-update-%2").arg(dir).arg(randombytes_random(), 8, 16, QLatin1Char('0'));
        file->fd = ::open(QFile::encodeName(file->path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          0600);
        if (file->fd < 0) file->path.clear();
    }
    if (file->fd < 0) return nullptr;
    return file;
}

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

// Streams a download to `sink` as it arrives, never more than a few buffers in memory;
// redirects only to https; the error line, or none.
QCoro::Task<std::optional<QString>> download(QNetworkAccessManager& network, QUrl url, qint64 most,
                                             std::function<bool(const QByteArray&)> sink) {
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    request.setTransferTimeout(int(kFeedTimeout.count()));
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Brisel-Updater"));
    std::unique_ptr<QNetworkReply> reply(network.get(request));
    reply->setReadBufferSize(1 << 20);
    Wake wake;
    wake.on(reply.get(), &QNetworkReply::readyRead);
    wake.on(reply.get(), &QNetworkReply::finished);
    qint64 total = 0;
    for (;;) {
        const QByteArray piece = reply->read(1 << 20);
        if (!piece.isEmpty()) {
            total += piece.size();
            if (total > most || !sink(piece)) {
                reply->abort();
                co_return QStringLiteral("the download is larger than expected or could not be written");
            }
            continue;
        }
        if (reply->isFinished()) break;
        co_await wake.next();
    }
    if (reply->error() != QNetworkReply::NoError) co_return reply->errorString();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status != 200) co_return QStringLiteral("the server answered %1").arg(status);
    co_return std::nullopt;
}

} // namespace

Updates& Updates::of(BriselModel& model) {
    if (auto* made = model.findChild<Updates*>(QString(), Qt::FindDirectChildrenOnly)) return *made;
    return *new Updates(model);
}

Updates::Updates(BriselModel& model)
    : QObject(&model), model_(model), where_(Updater::where(QCoreApplication::applicationFilePath())) {
    quit_ = [] { QCoreApplication::quit(); };
}

void Updates::scheduleUpdateChecks() {
    if (where_.kind == Updater::Install::buildFolder || model_.updateTimer) return;
    if (model_.autoUpdate()) checkForUpdate(true);
    model_.updateTimer = std::make_unique<QTimer>();
    model_.updateTimer->setInterval(std::chrono::hours(24));
    const QPointer<Updates> self(this);
    QObject::connect(model_.updateTimer.get(), &QTimer::timeout, this, [self] {
        if (self && self->model_.autoUpdate()) self->checkForUpdate(true);
    });
    model_.updateTimer->start();
}

void Updates::checkForUpdate(bool quietly) {
    check(quietly);
}

QCoro::Task<> Updates::check(bool quietly) {
    const QPointer<Updates> self(this);
    const QString current = Updater::currentVersion();
    const auto report = [&](const QString& line) {
        if (!quietly) model_.setUpdateMessage(line);
    };
    const QString repo = model_.updateRepo();
    const auto host = Updater::feedHost(
        model_.services().settings->text(hostKey).value_or(defaultHost));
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
    limits.silence = kFeedTimeout;
    limits.overall = kFeedTimeout;
    Https::Exchange exchange(network_, request, "GET", {}, limits);
    const int status = co_await exchange.head();
    if (!self) co_return;
    if (status == 404) {
        model_.setUpdate(std::nullopt);
        report(QStringLiteral("You have the latest version (%1).").arg(current));
        co_return;
    }
    if (status != 200) {
        report(QStringLiteral("Could not check: %1")
                   .arg(status ? QStringLiteral("the release feed answered %1.").arg(status) : exchange.errorString()));
        co_return;
    }
    const auto body = co_await exchange.body();
    if (!self) co_return;
    if (!body) {
        report(QStringLiteral("Could not check: %1").arg(exchange.errorString()));
        co_return;
    }
    const Updater::Latest latest = Updater::latestFrom(*body, current, Updater::architecture());
    if (const auto* error = std::get_if<QString>(&latest)) {
        report(QStringLiteral("Could not check: %1.").arg(*error));
        co_return;
    }
    std::optional<Updater::Release> release = std::get<std::optional<Updater::Release>>(latest);
    // An AppImage copy can take only a release it can install.
    if (release && where_.kind == Updater::Install::appImage &&
        (release->zip.isEmpty() || release->signature.isEmpty()))
        release.reset();
    model_.setUpdate(release);
    if (!release) {
        report(QStringLiteral("You have the latest version (%1).").arg(current));
        co_return;
    }
    QString line = QStringLiteral("Version %1 is available.").arg(release->version);
    if (const QString how = Updater::howToUpdate(where_.kind); !how.isEmpty()) line += QLatin1Char(' ') + how;
    model_.setUpdateMessage(line);
}

void Updates::installUpdate() {
    install();
}

QCoro::Task<> Updates::install() {
    const auto release = model_.update();
    if (!release || installing_) co_return;
    if (where_.kind != Updater::Install::appImage) {
        model_.setUpdateMessage(QStringLiteral("Version %1 is available. %2")
                                    .arg(release->version, Updater::howToUpdate(where_.kind)));
        co_return;
    }
    installing_ = true;
    const QPointer<Updates> self(this);
    model_.setUpdateMessage(QStringLiteral("Downloading %1…").arg(release->version));
    const auto line = co_await replaceWith(*release);
    if (!self) co_return;
    installing_ = false;
    if (line) model_.setUpdateMessage(*line);
}

QCoro::Task<std::optional<QString>> Updates::replaceWith(Updater::Release release) {
    const QPointer<Updates> self(this);
    const auto key = Updater::parseKey(model_.services().settings->text(publicKeyKey).value_or(QString()));
    if (!key) co_return noUpdate(QStringLiteral("no release key is set, so the download cannot be checked."));
    if (sodium_init() < 0) co_return noUpdate(QStringLiteral("the signature library did not start."));

    QByteArray signature;
    // Named, not temporaries of the co_await: see OffThread.h.
    const std::function<bool(const QByteArray&)> keepSignature = [&](const QByteArray& piece) {
        signature += piece;
        return true;
    };
    auto failed = co_await download(network_, release.signature, kMaxSignature, keepSignature);
    if (!self) co_return std::nullopt;
    if (failed) co_return noUpdate(*failed);

    // The new file is written beside the old one, so that one rename swaps them and any
    // failure before it leaves the old program as it was.
    const QString target = where_.appImage;
    auto file = createBeside(target);
    if (!file) co_return noUpdate(QStringLiteral("cannot write beside %1.").arg(target));
    crypto_generichash_state hashing;
    crypto_generichash_init(&hashing, nullptr, 0, crypto_generichash_BYTES_MAX);
    const int fd = file->fd;
    const std::function<bool(const QByteArray&)> hashAndWrite = [&](const QByteArray& piece) {
        crypto_generichash_update(&hashing, reinterpret_cast<const unsigned char*>(piece.constData()),
                                  size_t(piece.size()));
        return writeAll(fd, piece);
    };
    failed = co_await download(network_, release.zip, kMaxDownload, hashAndWrite);
    if (!self) co_return std::nullopt;
    if (failed) co_return noUpdate(*failed);
    QByteArray hash(crypto_generichash_BYTES_MAX, '\0');
    crypto_generichash_final(&hashing, reinterpret_cast<unsigned char*>(hash.data()), size_t(hash.size()));
    if (!Updater::verify(*key, signature, hash, release.fileName, release.version))
        co_return QStringLiteral("The download is not signed with the release key, so it was not installed.");
    if (::fchmod(fd, 0755) != 0 || ::fsync(fd) != 0)
        co_return noUpdate(QStringLiteral("the new program could not be written."));
    if (::rename(QFile::encodeName(file->path).constData(), QFile::encodeName(target).constData()) != 0)
        co_return noUpdate(QStringLiteral("the new program could not take the old one's place."));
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
                              QString::number(waitFor_ ? waitFor_ : QCoreApplication::applicationPid()), target};
    if (!QProcess::startDetached(QStringLiteral("/bin/sh"), args))
        co_return QStringLiteral("Version %1 is installed; start Brisel again to use it.").arg(release.version);
    model_.setUpdateMessage(QStringLiteral("Version %1 is installed; Brisel starts again.").arg(release.version));
    quit_();
    co_return std::nullopt;
}
