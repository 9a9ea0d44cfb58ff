// The application of a process on the test desktop: found by its window's _NET_WM_PID,
// named by its desktop entry or else its window class, and brought to the front.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtCore/qtestsupport_core.h>

#include <gtest/gtest.h>

#include "DesktopSupport.h"
#include "SelTestWindow.h"
#include "desktop/x11/X11Applications.h"
#include "desktop/x11/X11Workspace.h"

TEST(Applications, NameAndActivation) {
    if (!haveDisplay()) GTEST_SKIP() << "no X display";
    QTemporaryDir data;
    const QByteArray savedData = qgetenv("XDG_DATA_HOME");
    const QByteArray savedDirs = qgetenv("XDG_DATA_DIRS");
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    qputenv("XDG_DATA_DIRS", (data.path() + "/none").toUtf8());
    SelTestWindow other;
    ASSERT_TRUE(other.start());
    {
        X11Applications apps;
        EXPECT_FALSE(apps.application(int32_t(0x7ffffff0)));
        EXPECT_FALSE(apps.activate(int32_t(0x7ffffff0)));
        // No desktop entry: the window class.
        const auto plain = apps.application(int32_t(other.pid()));
        ASSERT_TRUE(plain);
        EXPECT_FALSE(plain->name.isEmpty());
        // An entry that claims the class names it.
        QDir().mkpath(data.path() + "/applications");
        QFile entry(data.path() + "/applications/org.example.Sel.desktop");
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write("[Desktop Entry]\nType=Application\nName=Sel Window\nStartupWMClass=" +
                    plain->name.toUtf8() + "\n[Desktop Action x]\nName=Not this\n");
        entry.close();
    }
    X11Applications apps;
    const auto named = apps.application(int32_t(other.pid()));
    ASSERT_TRUE(named);
    EXPECT_EQ(named->name, QStringLiteral("Sel Window"));

    // Something else in front first, then the activation brings it back.
    SelTestWindow front;
    ASSERT_TRUE(front.start());
    X11Workspace workspace;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            auto f = workspace.frontApplication();
            return f && f->pid == front.pid();
        },
        20000));
    EXPECT_TRUE(apps.activate(int32_t(other.pid())));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            auto f = workspace.frontApplication();
            return f && f->pid == other.pid();
        },
        20000));
    qputenv("XDG_DATA_HOME", savedData);
    qputenv("XDG_DATA_DIRS", savedDirs);
}
