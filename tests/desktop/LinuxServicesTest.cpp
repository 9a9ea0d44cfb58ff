// The production wiring opens on a real display and hands the model its keys, sounds and clipboard.
#include <QApplication>
#include <QDBusConnection>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <dbus/dbus.h>

#include "../app/TestSupport.h"

#include "desktop/BusBounds.h"
#include "desktop/Clipboard.h"
#include "desktop/Keystroke.h"
#include "desktop/SoundCue.h"
#include "model/BriselModel.h"
#include "model/LiveState.h"
#include "shell/LinuxServices.h"

TEST(LinuxServices, OpensOnTheDisplayAndWiresKeysAndSounds) {
    if (!qApp) GTEST_SKIP() << "no display";
    // The model writes its defaults: into a folder of the test's own, not the user's.
    QTemporaryDir config;
    // Put back as found, even when an assertion ends the test early.
    EnvVar configVar("BRISEL_CONFIG_DIR", config.path().toUtf8());
    auto opened = LinuxServices::open();
    ASSERT_TRUE(opened) << opened.error().toStdString();
    auto services = std::move(opened).value();
    const Services wired = services->platform();
    ASSERT_NE(wired.keystroke, nullptr);
    EXPECT_NE(wired.keystroke->backend(), nullptr);
    ASSERT_NE(wired.cue, nullptr);
    EXPECT_NE(wired.cue->backend(), nullptr);
    EXPECT_NE(wired.clipboard, nullptr);
    EXPECT_EQ(services->platform().clipboard, wired.clipboard) << "one clipboard for every borrower";
    // Any client of the session bus may write to it: a message past the bound ends the
    // connection from its header, before the body takes any memory.
    const QDBusConnection session = QDBusConnection::sessionBus();
    if (session.isConnected()) {
        EXPECT_EQ(
            dbus_connection_get_max_message_size(static_cast<DBusConnection*>(session.internalPointer())),
            BusBounds::kMostSessionMessage);
    }
    {
        // The model and the live state start on the real services.
        LiveState live(LiveState::read(services->platform()));
        BriselModel model(services->platform(), live);
        EXPECT_TRUE(live.trusted());
    }
    services.reset();
    EXPECT_TRUE(QFile::exists(config.path() + "/settings.json"));
}
