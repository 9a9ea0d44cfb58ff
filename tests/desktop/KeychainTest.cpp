#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include "services/Secrets.h"

namespace {

// A key of its own, so a real key stored for the application is never touched.
QString testAccount() {
    return QStringLiteral("brisel-test-%1").arg(QCoreApplication::applicationPid());
}

// The Secret Service items that hold the account's secret, found by their attributes.
int itemsFor(const QString& account) {
    qDBusRegisterMetaType<QMap<QString, QString>>();
    QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.secrets", "/org/freedesktop/secrets",
                                                       "org.freedesktop.Secret.Service", "SearchItems");
    QMap<QString, QString> attributes{{"user", account}, {"server", KeychainSecrets::kService}};
    call << QVariant::fromValue(attributes);
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2) return -1;
    int n = 0;
    for (const QVariant& list : reply.arguments())
        n += int(qdbus_cast<QList<QDBusObjectPath>>(list).size());
    return n;
}

} // namespace

TEST(Keychain, StoresReadsReplacesAndDeletesInTheSecretService) {
    if (!QCoreApplication::instance())
        GTEST_SKIP() << "no display, so no application object to run D-Bus calls";
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        GTEST_SKIP() << "no D-Bus session bus, so no Secret Service to talk to";
    using QCoro::waitFor;
    KeychainSecrets secrets;
    const QString account = testAccount();
    waitFor(secrets.remove(account));
    ASSERT_FALSE(waitFor(secrets.read(account)).has_value());
    EXPECT_FALSE(waitFor(secrets.has(account)));

    ASSERT_TRUE(waitFor(secrets.save(account, "sk-ant-first-0000000000")))
        << "is gnome-keyring running and unlocked?";
    EXPECT_TRUE(waitFor(secrets.has(account))) << "found by the attributes QtKeychain files it under";
    EXPECT_EQ(waitFor(secrets.read(account)), QStringLiteral("sk-ant-first-0000000000"));
    ASSERT_TRUE(waitFor(secrets.save(account, QString::fromUtf8("sk-ant-second-ünïcode"))));
    EXPECT_EQ(waitFor(secrets.read(account)), QString::fromUtf8("sk-ant-second-ünïcode"))
        << "the new key replaces the old";
    EXPECT_EQ(itemsFor(account), 1) << "a save leaves exactly one item";
    EXPECT_FALSE(waitFor(secrets.has(account + "-other"))) << "another account's item is not ours";

    EXPECT_TRUE(waitFor(secrets.remove(account)));
    EXPECT_FALSE(waitFor(secrets.read(account)).has_value());
    EXPECT_FALSE(waitFor(secrets.has(account)));
    EXPECT_EQ(itemsFor(account), 0);
    EXPECT_TRUE(waitFor(secrets.remove(account))) << "removing what is not there succeeds";
}

// The keyring's answer comes through the application's own event loop: a timer keeps firing
// while a call is out, and nothing runs inside a loop of the call's own.
TEST(Keychain, CallsDoNotNestAnEventLoop) {
    if (!QCoreApplication::instance()) GTEST_SKIP() << "no application object";
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "no D-Bus session bus";
    KeychainSecrets secrets;
    const QString account = testAccount();
    QEventLoop outer;
    int depthAtTick = -1;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        depthAtTick = QThread::currentThread()->loopLevel();
        tick.stop();
    });
    std::optional<bool> saved;
    auto save = [&]() -> QCoro::Task<> {
        saved = co_await secrets.save(account, "sk-ant-loop-0000000000000");
        outer.quit();
    };
    auto task = save();
    // The save returns to us before the keyring has answered.
    EXPECT_FALSE(saved.has_value());
    tick.start(0);
    QTimer::singleShot(20000, &outer, &QEventLoop::quit);
    outer.exec();
    EXPECT_EQ(saved, std::optional<bool>(true));
    EXPECT_EQ(depthAtTick, 1) << "the timer ran inside a nested loop";
    QCoro::waitFor(secrets.remove(account));
}
