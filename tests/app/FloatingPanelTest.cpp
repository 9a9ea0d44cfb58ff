// The floating panel's presentation rules, headless: fades, the generation that keeps a
// panel shown again during its fade-out, the keyboard focus only while keyable, and its own
// small window icon.
#include "desktop/FloatingPanel.h"
#include "desktop/fake/FakePanels.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QThread>

#include <gtest/gtest.h>

namespace {

void pump(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
}

QLabel* view(int height) {
    auto* label = new QLabel(QStringLiteral("bar"));
    label->setFixedSize(200, height);
    return label;
}

struct Panel : ::testing::Test {
    FakePanels system;
    std::unique_ptr<FloatingPanel> panel;
    void make(bool animate) {
        system.animate = animate;
        panel = std::make_unique<FloatingPanel>(system);
    }
};

TEST_F(Panel, FadesInRisingAndOutWhenAnimationsShow) {
    make(true);
    panel->show(view(40), {800, 500});
    EXPECT_TRUE(panel->isVisible());
    EXPECT_LT(panel->windowOpacity(), 0.5) << "starts transparent";
    pump(300);
    EXPECT_DOUBLE_EQ(panel->windowOpacity(), 1.0);
    const QRect shown = panel->geometry();

    // A redraw of a shown panel moves it at once, without fading again.
    panel->show(view(80), {800, 500});
    EXPECT_DOUBLE_EQ(panel->windowOpacity(), 1.0);
    EXPECT_EQ(panel->geometry().height(), 80);
    EXPECT_EQ(panel->geometry().bottom(), shown.bottom());

    panel->fadeOut();
    pump(300);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_DOUBLE_EQ(panel->windowOpacity(), 1.0) << "ready for the next presentation";
}

TEST_F(Panel, AShowDuringTheFadeOutKeepsThePanel) {
    make(true);
    panel->show(view(40), {800, 500});
    pump(300);
    panel->fadeOut();
    pump(40);
    panel->show(panel->hosted(), {800, 500});
    pump(400);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_DOUBLE_EQ(panel->windowOpacity(), 1.0);
}

TEST_F(Panel, AppearsAndVanishesAtOnceWithoutAnimations) {
    // Animations turned off under a compositor: no fades, but clear corners stay clear.
    system.composite = true;
    make(false);
    EXPECT_TRUE(panel->testAttribute(Qt::WA_TranslucentBackground));
    panel->show(view(40), {800, 500});
    EXPECT_TRUE(panel->isVisible());
    EXPECT_DOUBLE_EQ(panel->windowOpacity(), 1.0);
    panel->fadeOut();
    EXPECT_FALSE(panel->isVisible());
}

TEST_F(Panel, TakesTheFocusOnlyWhileKeyableAndGivesItBack) {
    make(false);
    EXPECT_EQ(system.panels, 1) << "the panel's window is known to the mouse monitor";
    panel->show(view(40), {800, 500});
    EXPECT_FALSE(panel->makeKey());
    EXPECT_EQ(system.remembered, 0);

    struct Case {
        const char* name;
        std::function<void()> letGo;
    };
    const Case cases[] = {
        {"keyable turned off", [&] { panel->setKeyable(false); }},
        {"ordered out", [&] { panel->orderOut(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        system.remembered = system.restored = 0;
        panel->show(panel->hosted(), {800, 500});
        panel->setKeyable(true);
        EXPECT_TRUE(panel->makeKey());
        EXPECT_EQ(system.remembered, 1);
        c.letGo();
        EXPECT_EQ(system.restored, 1);
    }
    panel.reset();
    EXPECT_EQ(system.panels, 0);
}

} // namespace

TEST_F(Panel, KeepsItsOwnSmallIconWhenTheApplicationsChanges) {
    // The application's icon lists every size up to 512 px; a panel, which the window manager
    // never shows, must not carry it.
    QPixmap large(512, 512);
    large.fill(Qt::red);
    const QIcon before = QApplication::windowIcon();
    QApplication::setWindowIcon(QIcon(large));
    make(false);
    QApplication::setWindowIcon(QIcon(large));
    EXPECT_EQ(panel->windowIcon().availableSizes(), QList<QSize>{QSize(1, 1)});
    QApplication::setWindowIcon(before);
}
