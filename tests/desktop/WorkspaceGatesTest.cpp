// The workspace's road gates against the real window manager: the window under a point
// (our own windows passed over, its frame read again by id) and the application-switch
// notice, with xterm as the other application.
#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>
#include <QtCore/qtestsupport_core.h>

#include "DesktopSupport.h"
#include "DesktopTestWindow.h"
#include "desktop/x11/X11Workspace.h"

#include <X11/Xlib.h>

namespace {

TEST(WorkspaceGates, TheWindowUnderAPointIsAnotherApplicationsAndOursIsPassedOver) {
    if (!haveDisplay()) GTEST_SKIP() << "no X display";
    if (QStandardPaths::findExecutable(QStringLiteral("xterm")).isEmpty()) GTEST_SKIP() << "no xterm";
    X11Workspace workspace;
    int switches = 0;
    workspace.onApplicationSwitch([&] { ++switches; });

    QProcess xterm;
    xterm.start(QStringLiteral("xterm"), {QStringLiteral("-geometry"), QStringLiteral("60x20+40+40")});
    ASSERT_TRUE(xterm.waitForStarted());
    const QPoint inside(120, 120);
    std::optional<WindowFrame> under;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (under = workspace.windowAt(inside)).has_value(); }, 10000));
    EXPECT_TRUE(under->frame.contains(inside));
    EXPECT_EQ(workspace.frameOf(under->window), under->frame);
    EXPECT_TRUE(QTest::qWaitFor([&] { return switches > 0; }, 10000)) << "xterm in front went unnoticed";

    // Our own window over the same point is passed over, and coming to the front is no switch.
    DesktopTestWindow ours;
    ours.setGeometry(60, 60, 300, 200);
    ASSERT_TRUE(ours.showAndFocus());
    const int before = switches;
    const auto again = workspace.windowAt(inside);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->window, under->window);
    QTest::qWait(quietMs);
    EXPECT_EQ(switches, before);

    xterm.kill();
    xterm.waitForFinished();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !workspace.frameOf(under->window); }, 5000));
}

TEST(WorkspaceGates, EveryNewOwnerOfTheDragSelectionMovesTheDragMark) {
    if (!haveDisplay()) GTEST_SKIP() << "no X display";
    X11Workspace workspace;
    // A drag source of another connection, as a file manager starting a drag would be.
    Display* source = XOpenDisplay(nullptr);
    ASSERT_NE(source, nullptr);
    const Window window = XCreateSimpleWindow(source, DefaultRootWindow(source), 0, 0, 1, 1, 0, 0, 0);
    const Atom xdnd = XInternAtom(source, "XdndSelection", False);
    const uint64_t before = workspace.dragMark();
    EXPECT_EQ(workspace.dragMark(), before) << "nothing was dragged";
    for (int drag = 1; drag <= 2; ++drag) {
        XSetSelectionOwner(source, xdnd, window, CurrentTime);
        XSync(source, False);
        EXPECT_EQ(workspace.dragMark(), before + drag);
    }
    // The source giving the selection up is no new drag.
    XSetSelectionOwner(source, xdnd, None, CurrentTime);
    XSync(source, False);
    EXPECT_EQ(workspace.dragMark(), before + 2);
    XDestroyWindow(source, window);
    XCloseDisplay(source);
}

} // namespace
