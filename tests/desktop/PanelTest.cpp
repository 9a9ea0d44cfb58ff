// The floating panel on a real X server: shown over another application's window without
// taking its focus, keyboard focus only while keyable, and the focus handed back.
#include "SelTestWindow.h"
#include "desktop/FloatingPanel.h"
#include "desktop/PanelPlacement.h"
#include "desktop/x11/X11Panels.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QLabel>
#include <QProcess>
#include <QScreen>
#include <QWindow>
#include <QtCore/qtestsupport_core.h>

#include <gtest/gtest.h>

#include "DesktopSupport.h"

#include <functional>

namespace {

// Puts real panels on the X display beside a separate test application and checks who has the
// focus, where a panel lands and which pixels reach the screen. The fixture starts the application
// and builds a panel and a label; its tests show the label through the panel, wait until the
// window is exposed, then compare focus, geometry or a screen grab. The PanelMotion tests show no
// panel: they check the rule for reduced animations and how X11Panels learns the two settings from
// a fake portal on the session bus.
class PanelDesktop : public ::testing::Test {
  protected:
    // A skip or a failed assertion here keeps gtest from running the test body, so the tests may
    // use panel and view without a null check.
    void SetUp() override {
        if (!haveDisplay()) GTEST_SKIP() << "no X display";
        ASSERT_TRUE(app.start());
        panel = std::make_unique<FloatingPanel>(system);
        auto* label = new QLabel(QStringLiteral("  Brisel bar  "));
        // The pixel tests look for this same blue as QColor(0x2d, 0x6c, 0xdf); change them
        // together.
        label->setStyleSheet("background: #2d6cdf; color: white; font-size: 16px;");
        // The expected frames below are computed from this size, 220 by 44.
        label->setFixedSize(220, 44);
        // A QLabel takes no focus by default.
        label->setFocusPolicy(Qt::StrongFocus);
        view = label;
    }
    // Asks the application itself, not Qt's state in this process; an answer other than "focused
    // 1" counts as unfocused.
    bool appFocused() { return app.ask("focused") == "focused 1"; }

    SelTestWindow app;
    // Declared before panel, so it is destroyed after the panel built on it.
    X11Panels system{nullptr};
    std::unique_ptr<FloatingPanel> panel;
    // The panel gets it only through show(), so a test may replace the panel first and still use
    // this label.
    QLabel* view = nullptr;
};

TEST_F(PanelDesktop, ShowsOverTheApplicationWithoutTakingItsFocus) {
    // A part of the line: one 400 by 30 would give a selection 190 by 22, starting 10 right and 4
    // down.
    const QRectF selection(app.line.adjusted(10, 4, -200, -4));
    panel->show(view, selection.center(), selection);
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->windowHandle() && panel->windowHandle()->isExposed(); }));
    // A focus change would arrive late, so give it time before checking that there was none.
    QTest::qWait(200);
    EXPECT_TRUE(appFocused());
    EXPECT_FALSE(panel->isActiveWindow());
    // Computed with the placement function itself: this checks that the panel follows it, not the
    // placement rule.
    const QRectF expected =
        PanelPlacement::frame(QSizeF(220, 44), selection.center(), selection,
                              QRectF(QGuiApplication::primaryScreen()->availableGeometry()));
    EXPECT_EQ(QRectF(panel->geometry()), expected);
    if (const QByteArray path = qgetenv("BRISEL_PANEL_SCREENSHOT"); !path.isEmpty())
        QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromLocal8Bit(path));
}

TEST_F(PanelDesktop, TakesTheFocusOnlyWhileKeyableAndGivesItBack) {
    panel->show(view, app.line.center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->windowHandle() && panel->windowHandle()->isExposed(); }));
    // Not keyable yet, so the request is refused and the application must keep its focus.
    EXPECT_FALSE(panel->makeKey());
    QTest::qWait(150);
    EXPECT_TRUE(appFocused());

    struct Case {
        const char* name;
        std::function<void()> letGo;
    };
    const Case cases[] = {
        {"keyable turned off", [&] { panel->setKeyable(false); }},
        {"ordered out", [&] { panel->orderOut(); }},
    };
    // The first case leaves the panel shown but no longer keyable, so each round shows it and
    // makes it keyable again.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        panel->show(view, app.line.center());
        ASSERT_TRUE(QTest::qWaitFor([&] { return panel->windowHandle()->isExposed(); }));
        panel->setKeyable(true);
        ASSERT_TRUE(panel->makeKey());
        // makeKey() returning true is not yet the focus: the window becomes active later, through
        // the event loop.
        EXPECT_TRUE(QTest::qWaitFor([&] { return panel->isActiveWindow(); }));
        // Qt tells a window it lost the focus only after a short grace period.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !appFocused(); }));
        c.letGo();
        EXPECT_TRUE(QTest::qWaitFor([&] { return appFocused(); })) << "the focus went back";
        EXPECT_TRUE(QTest::qWaitFor([&] { return !panel->isActiveWindow(); }));
    }
}

// Whoever holds the focus when a panel lets it go keeps it, unless it is that panel: another
// panel that took it over gives it back itself, and a window the user moved on to stays.
TEST_F(PanelDesktop, GivesTheFocusBackOnlyWhenItStillHoldsIt) {
    FloatingPanel second(system);
    auto* secondView = new QLabel(QStringLiteral("  alert  "));
    secondView->setFixedSize(160, 40);
    QWidget elsewhere;
    elsewhere.setWindowTitle(QStringLiteral("elsewhere"));
    elsewhere.setGeometry(900, 600, 200, 120);

    // True once the panel is exposed, has accepted the request and is really active; setKeyable()
    // must come before makeKey(), which refuses otherwise.
    auto makeKey = [](FloatingPanel& p, QWidget* v, QPoint at) {
        p.show(v, at);
        if (!QTest::qWaitFor([&] { return p.windowHandle() && p.windowHandle()->isExposed(); })) return false;
        p.setKeyable(true);
        return p.makeKey() && QTest::qWaitFor([&] { return p.isActiveWindow(); });
    };

    // The bar hands over to the alert card; the card gives the application its focus back.
    ASSERT_TRUE(makeKey(*panel, view, app.line.center()));
    ASSERT_TRUE(makeKey(second, secondView, app.line.center() + QPoint(0, 200)));
    // The bar is no longer active here, so hiding it must not activate the application.
    panel->orderOut();
    QTest::qWait(200);
    EXPECT_TRUE(second.isActiveWindow()) << "the card keeps the focus the bar gave up";
    // The bar was active when the card took over and is hidden by now, so the focus has to go past
    // it to the application.
    second.orderOut();
    EXPECT_TRUE(QTest::qWaitFor([&] { return appFocused(); })) << "the card gives back the first owner";

    // The user clicks into another window while the bar is key: hiding the bar leaves it there.
    ASSERT_TRUE(makeKey(*panel, view, app.line.center()));
    elsewhere.show();
    elsewhere.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return elsewhere.isActiveWindow(); }));
    panel->orderOut();
    // A wrong hand-back would come late; without this pause the checks below could pass too early.
    QTest::qWait(300);
    EXPECT_TRUE(elsewhere.isActiveWindow()) << "the focus was taken back from the window the user chose";
    EXPECT_FALSE(appFocused());
}

TEST(PanelMotion, FewerAnimationsWhenTheDesktopAsks) {
    struct Case {
        const char* name;
        // Without a value, the desktop did not tell this setting.
        std::optional<bool> enableAnimations;
        std::optional<double> durationFactor;
        bool reduced;
    };
    const Case cases[] = {
        {"the desktop says nothing", std::nullopt, std::nullopt, false},
        {"GNOME animations on", true, std::nullopt, false},
        {"GNOME animations off", false, std::nullopt, true},
        {"KDE instant animations", std::nullopt, 0.0, true},
        {"KDE fast animations", std::nullopt, 0.5, false},
        {"either one asking is enough", false, 1.0, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(X11Panels::reducesMotion(c.enableAnimations, c.durationFactor), c.reduced) << c.name;
}

// The settings portal, answering Read for the two animation settings.
class FakeSettingsPortal : public QDBusVirtualObject {
  public:
    // Left invalid, a setting is one this portal does not have, and Read for it is not handled.
    QVariant enableAnimations;
    QVariant durationFactor;
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() != QLatin1String("Read") || message.arguments().size() != 2) return false;
        // The first argument, the setting's namespace, is not checked: the key alone picks the
        // value.
        const QString key = message.arguments()[1].toString();
        const QVariant value = key == QLatin1String("enable-animations")         ? enableAnimations
                               : key == QLatin1String("AnimationDurationFactor") ? durationFactor
                                                                                 : QVariant();
        if (!value.isValid()) return false;
        // Read's reply is a variant that holds another variant with the value, hence the two
        // wrappings.
        connection.send(
            message.createReply(QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(value))))));
        return true;
    }
};

TEST(PanelMotion, AsksTheSettingsPortalWithoutWaitingForIt) {
    if (!QDBusConnection::sessionBus().isConnected()) GTEST_SKIP() << "no session bus";
    // A named connection of its own, so it can be closed at the end without touching the shared
    // session bus connection.
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "panel-fake-portal");
    const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
    if (!bus.registerService(service)) GTEST_SKIP() << "a settings portal runs on this bus";
    FakeSettingsPortal portal;
    // KDE's portal sends its configuration texts as they are.
    portal.enableAnimations = true;
    portal.durationFactor = QStringLiteral("0");
    ASSERT_TRUE(bus.registerVirtualObject("/org/freedesktop/portal/desktop", &portal));
    {
        // The inner scope ends the panels' life while the portal still answers.
        X11Panels panels(nullptr);
        // The reply comes in through the event loop, so the value is polled until it shows.
        EXPECT_TRUE(QTest::qWaitFor([&] { return panels.motionReduced(); })) << "KDE instant";
        // The portal sends no change signal, so the new value is seen only if X11Panels asks
        // again. This time it is a number, not a text.
        portal.durationFactor = 1.0;
        EXPECT_TRUE(QTest::qWaitFor([&] { return !panels.motionReduced(); })) << "asked again";
        // The factor is still 1.0, so this setting alone must reduce the motion.
        portal.enableAnimations = false;
        EXPECT_TRUE(QTest::qWaitFor([&] { return panels.motionReduced(); })) << "GNOME off";
    }
    bus.unregisterObject("/org/freedesktop/portal/desktop");
    bus.unregisterService(service);
    QDBusConnection::disconnectFromBus("panel-fake-portal");
}

} // namespace

// Without a compositor a card's clear corners would show as black squares: the window takes
// the card's rounded outline, so what lies below shows at the corners. With a compositor
// (xcompmgr owning the screen's _NET_WM_CM_Sn selection) the window stays whole and the card
// draws its own corners.
TEST_F(PanelDesktop, WithoutACompositorTheWindowTakesTheCardsRoundedOutline) {
    if (system.composites()) GTEST_SKIP() << "a compositor runs on this display";
    // Tells the panel the card's corner radius; set before show().
    view->setProperty(FloatingPanel::kCardRadius, 11.0);
    const QRectF selection(app.line.adjusted(10, 4, -200, -4));
    panel->show(view, selection.center(), selection);
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->windowHandle() && panel->windowHandle()->isExposed(); }));
    QTest::qWait(300);
    const QRect frame = panel->geometry();
    // Grabs the whole screen, not the widget, so the corners show what really lies below the
    // window.
    const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    if (const QByteArray path = qgetenv("BRISEL_PANEL_SCREENSHOT"); !path.isEmpty())
        screen.copy(frame.adjusted(-10, -10, 10, 10)).save(QString::fromLocal8Bit(path));
    const QColor card(0x2d, 0x6c, 0xdf);
    // Allows a difference of up to 7 per channel: red 45 matches 38 to 52.
    const auto isCard = [&](QPoint p) {
        const QColor c = screen.pixelColor(p);
        return std::abs(c.red() - card.red()) < 8 && std::abs(c.green() - card.green()) < 8 &&
               std::abs(c.blue() - card.blue()) < 8;
    };
    EXPECT_TRUE(isCard(frame.center()));
    EXPECT_TRUE(isCard(QPoint(frame.center().x(), frame.top() + 1))) << "the edges stay";
    // These points are the outermost pixels inside the frame, which a radius of 11 cuts away.
    for (const QPoint corner : {frame.topLeft(), frame.topRight(), frame.bottomLeft(), frame.bottomRight()})
        EXPECT_FALSE(isCard(corner)) << "corner " << corner.x() << "," << corner.y() << " is square";
    EXPECT_FALSE(panel->mask().isEmpty());
}

// With Debian's xcompmgr owning the compositing selection, the panel is an ARGB window a
// shadow's width larger than the card: the card's corners are clear, and below the card the
// screen is darker than it was.
TEST_F(PanelDesktop, WithACompositorTheCardHasRoundCornersAndAShadow) {
    if (system.composites()) GTEST_SKIP() << "another compositor runs on this display";
    QProcess compositor;
    compositor.start(QStringLiteral("xcompmgr"), {});
    if (!compositor.waitForStarted(3000)) GTEST_SKIP() << "xcompmgr is not installed";
    // The process having started is not enough: the panel built next depends on the compositor
    // being noticed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return system.composites(); }, 5000));
    panel = std::make_unique<FloatingPanel>(system); // made translucent while composited
    // The card draws this radius itself; keep it equal to the property below.
    view->setStyleSheet("background: #2d6cdf; color: white; font-size: 16px; border-radius: 11px;");
    view->setProperty(FloatingPanel::kCardRadius, 11.0);
    const QRectF selection(app.line.adjusted(10, 4, -200, -4));
    const QRect card = PanelPlacement::frame(QSizeF(220, 44), selection.center(), selection,
                                             QRectF(QGuiApplication::primaryScreen()->availableGeometry()))
                           .toAlignedRect();
    // Taken with the compositor already running and no panel shown, so the later difference in
    // brightness comes from the panel.
    const QImage before = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    panel->show(view, selection.center(), selection);
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->windowHandle() && panel->windowHandle()->isExposed(); }));
    QTest::qWait(600);
    const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    if (const QByteArray path = qgetenv("BRISEL_PANEL_SCREENSHOT"); !path.isEmpty())
        screen.copy(card.adjusted(-20, -20, 20, 20)).save(QString::fromLocal8Bit(path) + ".composited.png");
    const int m = FloatingPanel::kShadow;
    // The window is larger than the card by the shadow's width m on each side: 220 + 2m by 44 +
    // 2m.
    EXPECT_EQ(panel->geometry(), card.adjusted(-m, -m, m, m));
    EXPECT_TRUE(panel->mask().isEmpty()) << "a composited window keeps its whole rectangle";
    const QColor blue(0x2d, 0x6c, 0xdf);
    const auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) < 10 && std::abs(a.green() - b.green()) < 10 &&
               std::abs(a.blue() - b.blue()) < 10;
    };
    EXPECT_TRUE(near(screen.pixelColor(card.center()), blue));
    for (const QPoint corner : {card.topLeft(), card.topRight(), card.bottomLeft(), card.bottomRight()})
        EXPECT_FALSE(near(screen.pixelColor(corner), blue)) << "corner " << corner.x() << "," << corner.y();
    // bottom() is the card's last row, so a card with top 100 and height 44 ends at 143 and is
    // probed at 148.
    const QPoint below(card.center().x(), card.bottom() + 5);
    // Must be darker by more than 10 of 255: from 200, at most 189 passes.
    EXPECT_LT(screen.pixelColor(below).lightness(), before.pixelColor(below).lightness() - 10)
        << "no shadow below the card";
    // The translucent panel goes while the compositor still runs.
    panel.reset();
    compositor.terminate();
    compositor.waitForFinished(3000);
}
