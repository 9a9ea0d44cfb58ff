// Screen text on the real desktop: known text drawn in a real window, the region dragged
// over on the capture overlay, and the recognised text shown in a bar.
#include <QApplication>
#include <QLabel>
#include <QWindow>
#include <QTemporaryDir>
#include <QtCore/qtestsupport_core.h>

#include <gtest/gtest.h>

#include "../app/TestSupport.h"
#include "DesktopSupport.h"
#include "SelTestWindow.h"
#include "look/Fonts.h"
#include "features/ScreenCapture.h"
#include "features/Tesseract.h"
#include "model/BriselModel.h"
#include "shell/LinuxServices.h"
#include "bar/BarController.h"

namespace {

// The overlay windows that are up.
int overlays() {
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->accessibleName() == QLatin1String("Screen text capture")) ++n;
    return n;
}

} // namespace

class ScreenTextDesktop : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!haveDisplay()) GTEST_SKIP() << "no X display";
        if (!Tesseract::program()) GTEST_SKIP() << "no tesseract command (package tesseract-ocr)";
        QString why;
        services = LinuxServices::open(&why);
        ASSERT_TRUE(services) << why.toStdString();
        model = std::make_unique<BriselModel>(services->services());
    }
    void TearDown() override {
        model.reset();
        services.reset();
    }

    QTemporaryDir config;
    EnvVar configVar{"BRISEL_CONFIG_DIR", config.path().toUtf8()};
    std::unique_ptr<LinuxServices> services;
    std::unique_ptr<BriselModel> model;
};

TEST_F(ScreenTextDesktop, DraggedTextShowsInTheBar) {

    QLabel page;
    page.setWindowTitle(QStringLiteral("Screen text page"));
    page.setText(QStringLiteral("Invoice 4471 is due Friday\nPlease call Dana back"));
    page.setFont(Fonts::make(20, QFont::Normal));
    page.setStyleSheet(QStringLiteral("QLabel { background: white; color: black; padding: 24px; }"));
    page.adjustSize();
    page.move(60, 60);
    page.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.windowHandle() && page.windowHandle()->isExposed(); }, 10000));
    // The window manager may place the frame: read where the text is now.
    QTest::qWait(300);
    const QRect text = QRect(page.mapToGlobal(QPoint(0, 0)), page.size());

    model->bar().captureScreenText();
    ASSERT_TRUE(QTest::qWaitFor([] { return overlays() > 0; }, 20000));
    SelUser::drag(text.topLeft() + QPoint(4, 4), text.bottomRight() - QPoint(4, 4));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->bar().state().has_value(); }, 30000))
        << "no bar after the drag";
    EXPECT_EQ(overlays(), 0);
    EXPECT_EQ(model->bar().state()->text, QStringLiteral("Invoice 4471 is due Friday\nPlease call Dana back"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return model->bar().visible(); }, 10000));
}

TEST_F(ScreenTextDesktop, EscapeCancelsWithoutABar) {
    model->bar().captureScreenText();
    ASSERT_TRUE(QTest::qWaitFor([] { return overlays() > 0; }, 20000));
    // Pressed until the overlay goes: a press before its keyboard grab is in goes elsewhere.
    EXPECT_TRUE(QTest::qWaitFor(
        [] {
            SelUser::key(0xff1b); // Escape
            return overlays() == 0;
        },
        20000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !ScreenCapture::of(*model).running(); }, 20000));
    EXPECT_FALSE(model->bar().state());
}
