// The production wiring opens on a real display and installs the process-wide backends.
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "../app/TestSupport.h"

#include "desktop/Feedback.h"
#include "desktop/Keystroke.h"
#include "model/BriselModel.h"
#include "shell/LinuxServices.h"

TEST(LinuxServices, OpensOnTheDisplayAndWiresKeysAndSounds) {
    if (!qApp) GTEST_SKIP() << "no display";
    // The model writes its defaults: into a folder of the test's own, not the user's.
    QTemporaryDir config;
    // Put back as found, even when an assertion ends the test early.
    EnvVar configVar("BRISEL_CONFIG_DIR", config.path().toUtf8());
    QString why;
    auto services = LinuxServices::open(&why);
    ASSERT_TRUE(services) << why.toStdString();
    EXPECT_NE(Keystroke::backend(), nullptr);
    EXPECT_NE(Feedback::backend(), nullptr);
    {
        // The model starts on the real services.
        BriselModel model(services->services());
        EXPECT_TRUE(model.trusted());
    }
    services.reset();
    EXPECT_EQ(Keystroke::backend(), nullptr);
    EXPECT_EQ(Feedback::backend(), nullptr);
    EXPECT_TRUE(QFile::exists(config.path() + "/settings.json"));
}
