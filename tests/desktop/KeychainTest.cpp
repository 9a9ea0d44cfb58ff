#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>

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
    KeychainSecrets secrets;
    const QString account = testAccount();
    secrets.remove(account);
    ASSERT_FALSE(secrets.read(account).has_value());

    ASSERT_TRUE(secrets.save(account, "sk-ant-first-0000000000")) << "is gnome-keyring running and unlocked?";
    EXPECT_EQ(secrets.read(account), QStringLiteral("sk-ant-first-0000000000"));
    ASSERT_TRUE(secrets.save(account, QString::fromUtf8("sk-ant-second-ünïcode")));
    EXPECT_EQ(secrets.read(account), QString::fromUtf8("sk-ant-second-ünïcode"))
        << "the new key replaces the old";
    EXPECT_EQ(itemsFor(account), 1) << "a save leaves exactly one item";

    EXPECT_TRUE(secrets.remove(account));
    EXPECT_FALSE(secrets.read(account).has_value());
    EXPECT_EQ(itemsFor(account), 0);
    EXPECT_TRUE(secrets.remove(account)) << "removing what is not there succeeds";
}
