// Global mouse monitors and the pointer against a real X server.
#include "DesktopTestWindow.h"

#include "desktop/MouseMonitor.h"
#include "desktop/Pointer.h"
#include "desktop/x11/X11Input.h"

#include <QApplication>
#include <QWidget>
#include <QtCore/qtestsupport_core.h>
#include <QtGui/qguiapplication_platform.h>
#include <QtWidgets/qtestsupport_widgets.h>

#include <gtest/gtest.h>

#include "DesktopSupport.h"

#include <X11/keysym.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <vector>

namespace {

class Mouse : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!haveDisplay()) GTEST_SKIP() << "no X display: desktop tests need one (DISPLAY)";
        auto opened = X11Input::open({});
        ASSERT_TRUE(opened) << opened.error().toStdString();
        input = std::move(opened).value();
        ASSERT_TRUE(user.ok());
        win = std::make_unique<DesktopTestWindow>();
        ASSERT_TRUE(win->showAndFocus()) << "the test window did not get the focus";
        monitor =
            input->mouse->add(leftDown | leftUp | rightDown | scrollWheel, [this](MouseEvent e, int clicks) {
                seen.push_back({e, clicks});
            });
        ASSERT_TRUE(monitor);
    }

    // A spot on the desktop away from the test win->
    QPoint away() const { return win->frameGeometry().bottomRight() + QPoint(150, 150); }

    std::unique_ptr<X11Input> input;
    TestUser user;
    std::unique_ptr<DesktopTestWindow> win; // made in SetUp: a QWidget needs the display
    std::unique_ptr<MouseMonitor> monitor;
    std::vector<std::pair<MouseEvent, int>> seen;
};

TEST_F(Mouse, SeesPressesReleasesClickCountsRightButtonAndWheel) {
    user.moveTo(away());
    ASSERT_TRUE(QTest::qWaitFor([&] { return input->pointer->location() == away(); }));
    user.click(1);
    user.click(1, 2);
    user.click(3);
    user.click(4);
    user.click(2); // the middle button is not watched
    std::vector<std::pair<MouseEvent, int>> want{{leftDown, 0},  {leftUp, 1},     {leftDown, 0},
                                                 {leftUp, 2},    {leftDown, 0},   {leftUp, 3},
                                                 {rightDown, 0}, {scrollWheel, 0}};
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.size() >= want.size(); }));
    QTest::qWait(quietMs);
    EXPECT_EQ(seen, want);
    EXPECT_FALSE(input->pointer->anyButtonPressed());

    // A dropped monitor hears nothing more.
    monitor.reset();
    seen.clear();
    user.click(1);
    QTest::qWait(quietMs);
    EXPECT_TRUE(seen.empty());
}

TEST_F(Mouse, PressesOnOurOwnWindowsAreIgnored) {
    input->mouse->addOwnWindow(win->winId());
    user.moveTo(win->centre());
    // The window manager may still be placing the window: wait until the pointer is inside.
    ASSERT_TRUE(QTest::qWaitFor([&] { return win->underMouse(); }));
    user.click(1);
    user.click(3);
    QTest::qWait(quietMs);
    EXPECT_TRUE(seen.empty()) << "a press on our own window was reported";

    // The right click opened the field's menu, which is ours as well.
    user.tap(XK_Escape);
    ASSERT_TRUE(QTest::qWaitFor([] { return !QApplication::activePopupWidget(); }));
    QTest::qWait(quietMs);
    input->mouse->removeOwnWindow(win->winId());
    user.click(1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return seen.size() == 2; }));
}

// A floating window of ours, as panels, toasts and the capture overlay are.
class Floating : public QWidget {
  public:
    Floating()
        : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint |
                               Qt::WindowStaysOnTopHint) {
        setGeometry(home);
    }
    static constexpr QRect home{300, 300, 240, 120};
    // Moved and shrunk at once, with the server done with it before this returns, as the
    // bar's panel may be in answer to a press before the press is judged.
    void moveAwayNow() {
        setGeometry(home.translated(0, 300).adjusted(0, 0, -120, -60));
        auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
        xcb_connection_t* c = x11 ? x11->connection() : nullptr;
        if (c) free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }
};

TEST_F(Mouse, APressOnAFloatingWindowOfOursCountsWhereverTheWindowWentSince) {
    struct Case {
        const char* name;
        bool registered;
        bool movesAway;
    } cases[] = {
        {"a registered panel that moves and shrinks before the press is read", true, true},
        {"our floating window nobody registered (the capture overlay)", false, false},
        {"an unregistered one that moves before the press is read", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Floating panel;
        panel.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
        if (c.registered) input->mouse->addOwnWindow(panel.winId());
        QTest::qWait(quietMs);
        seen.clear();
        const QPoint at = Floating::home.topLeft() + QPoint(20, 20);
        user.moveTo(at);
        ASSERT_TRUE(QTest::qWaitFor([&] { return input->pointer->location() == at; }));
        // Taps: press and release at once, as a touchpad sends them.
        for (int i = 0; i < 5; ++i) {
            user.click(1);
            if (c.movesAway) panel.moveAwayNow();
            QTest::qWait(quietMs);
            panel.setGeometry(Floating::home);
            // Until the server has it back too: a tap before that would rightly meet the
            // window below.
            QTest::qWait(200);
        }
        QTest::qWait(quietMs);
        EXPECT_TRUE(seen.empty()) << seen.size() << " presses on our own window were reported";
        if (c.registered) input->mouse->removeOwnWindow(panel.winId());
    }
}

TEST_F(Mouse, PointerReportsModifiersHeld) {
    user.moveTo(away());
    EXPECT_TRUE(QTest::qWaitFor([&] { return input->pointer->location() == away(); }));
    EXPECT_EQ(input->pointer->modifiers(), 0);
    // The show-bar hot key waits while Control, Option or Command (Ctrl, Alt, Super) is held.
    struct Case {
        const char* name;
        std::vector<unsigned long> held;
        Mods mods;
    } cases[] = {
        {"ctrl", {XK_Control_L}, ctrl},
        {"alt and super", {XK_Alt_L, XK_Super_L}, Mods(alt | super)},
        {"shift", {XK_Shift_L}, shift},
        {"the whole hot key", {XK_Control_L, XK_Alt_L, XK_Super_L}, Mods(ctrl | alt | super)},
    };
    for (const auto& c : cases) {
        for (auto k : c.held)
            user.hold(k, true);
        EXPECT_TRUE(QTest::qWaitFor([&] { return input->pointer->modifiers() == c.mods; }))
            << c.name << ": " << int(input->pointer->modifiers());
        for (auto k : c.held)
            user.hold(k, false);
        EXPECT_TRUE(QTest::qWaitFor([&] { return input->pointer->modifiers() == 0; })) << c.name;
    }
}

} // namespace
