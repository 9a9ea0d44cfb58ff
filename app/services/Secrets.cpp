#include "services/Secrets.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>

#include <qt6keychain/keychain.h>

#include "text/Text.h"

namespace {

// The Secret Service lives on the session bus; without one there is nothing to ask, and
// loading the keychain libraries would only cost time.
bool haveSessionBus() {
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}

// Runs one keychain job to its end; the job's finished signal ends the local loop.
bool run(QKeychain::Job& job) {
    // D-Bus replies need an event loop; without an application object none can run.
    if (!QCoreApplication::instance() || !haveSessionBus()) return false;
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    return job.error() == QKeychain::NoError;
}

} // namespace

std::optional<QString> KeychainSecrets::read(const QString& account) {
    QKeychain::ReadPasswordJob job(QString::fromLatin1(kService));
    job.setKey(account);
    if (!run(job)) return std::nullopt;
    const QByteArray bytes = job.binaryData();
    // Bytes that are not UTF-8 are no text secret of ours.
    if (!Text::isValidUtf8(std::string_view(bytes.constData(), size_t(bytes.size())))) return std::nullopt;
    return QString::fromUtf8(bytes);
}

bool KeychainSecrets::save(const QString& account, const QString& secret) {
    // The Secret Service replaces an item with the same attributes in one call, so there is
    // no moment without a key and a failed write leaves the old one in place.
    QKeychain::WritePasswordJob job(QString::fromLatin1(kService));
    job.setKey(account);
    job.setTextData(secret);
    return run(job);
}

bool KeychainSecrets::remove(const QString& account) {
    QKeychain::DeletePasswordJob job(QString::fromLatin1(kService));
    job.setKey(account);
    return run(job) || job.error() == QKeychain::EntryNotFound;
}
