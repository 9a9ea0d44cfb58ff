#include "services/Secrets.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QFileInfo>

#include <qcoro/qcorodbuspendingcall.h>
#include <qcoro/qcorotimer.h>
#include <qt6keychain/keychain.h>

#include <memory>

#include "base/Wake.h"
#include "text/Text.h"

namespace {

// The Secret Service lives on the session bus; without one there is nothing to ask, and
// loading the keychain libraries would only cost time.
bool haveSessionBus() {
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}

// Runs one keychain job to its end without a nested event loop. The job may report its end
// from inside start() (no bus, a refused request), so the end is watched before it starts:
// an awaiter that connects only once the coroutine suspends would miss it and never wake.
QCoro::Task<bool> run(QKeychain::Job& job) {
    // D-Bus replies need an event loop; without an application object none can run.
    if (!QCoreApplication::instance() || !haveSessionBus()) co_return false;
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    bool finished = false;
    Wake wake;
    QObject::connect(&job, &QKeychain::Job::finished, &wake, [&finished] { finished = true; });
    wake.on(&job, &QKeychain::Job::finished);
    job.start();
    while (!finished)
        co_await wake.next();
    co_return job.error() == QKeychain::NoError;
}

QString service() {
    return QString::fromLatin1(KeychainSecrets::kService);
}

// Free of the KeychainSecrets object, which may be gone by the time the keyring answers.
QCoro::Task<std::optional<QString>> readItem(QString account) {
    auto job = std::make_unique<QKeychain::ReadPasswordJob>(service());
    job->setKey(account);
    if (!co_await run(*job)) co_return std::nullopt;
    const QByteArray bytes = job->binaryData();
    // Bytes that are not UTF-8 are no text secret of ours.
    if (!Text::isValidUtf8(std::string_view(bytes.constData(), size_t(bytes.size())))) co_return std::nullopt;
    co_return QString::fromUtf8(bytes);
}

} // namespace

QCoro::Task<std::optional<QString>> KeychainSecrets::read(QString account) {
    return readItem(std::move(account));
}

QCoro::Task<bool> KeychainSecrets::save(QString account, QString secret) {
    // The Secret Service replaces an item with the same attributes in one call, so there is
    // no moment without a key and a failed write leaves the old one in place.
    auto job = std::make_unique<QKeychain::WritePasswordJob>(service());
    job->setKey(account);
    job->setTextData(secret);
    co_return co_await run(*job);
}

QCoro::Task<bool> KeychainSecrets::remove(QString account) {
    auto job = std::make_unique<QKeychain::DeletePasswordJob>(service());
    job->setKey(account);
    const bool ok = co_await run(*job);
    co_return ok || job->error() == QKeychain::EntryNotFound;
}

QCoro::Task<bool> KeychainSecrets::has(QString account) {
    if (!QCoreApplication::instance() || !haveSessionBus()) co_return false;
    // Searching reports locked items too and never prompts, unlike reading. QtKeychain
    // files an item under the attributes "server" (the service) and "user" (the account).
    qDBusRegisterMetaType<QMap<QString, QString>>();
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("SearchItems"));
    call << QVariant::fromValue(
        QMap<QString, QString>{{QStringLiteral("user"), account}, {QStringLiteral("server"), service()}});
    const QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(call, int(kSearchLimit.count()));
    const QDBusMessage reply = co_await pending;
    if (reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 2) {
        for (const QVariant& list : reply.arguments())
            if (!qdbus_cast<QList<QDBusObjectPath>>(list).isEmpty()) co_return true;
        co_return false;
    }
    // No Secret Service on the bus: QtKeychain may keep the item elsewhere (KWallet), where
    // only a read can tell. A service that did not answer in time would not answer a read
    // either.
    if (reply.errorName() == QDBusError::errorString(QDBusError::NoReply) ||
        reply.errorName() == QDBusError::errorString(QDBusError::Timeout))
        co_return false;
    const auto secret = co_await readItem(std::move(account));
    co_return secret.has_value();
}

QCoro::Task<> MemorySecrets::turn() {
    if (!deferred) co_return;
    ++pending;
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    --pending;
}

QCoro::Task<std::optional<QString>> MemorySecrets::read(QString account) {
    co_await turn();
    reads++;
    if (auto it = items.constFind(account); it != items.constEnd()) co_return *it;
    co_return std::nullopt;
}

QCoro::Task<bool> MemorySecrets::save(QString account, QString secret) {
    co_await turn();
    ++pending;
    while (holdSaves)
        co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    --pending;
    if (failSaves) co_return false;
    items.insert(account, secret);
    co_return true;
}

QCoro::Task<bool> MemorySecrets::remove(QString account) {
    co_await turn();
    if (failRemoves) co_return false;
    items.remove(account);
    co_return true;
}

QCoro::Task<bool> MemorySecrets::has(QString account) {
    co_await turn();
    searches++;
    co_return items.contains(account);
}
