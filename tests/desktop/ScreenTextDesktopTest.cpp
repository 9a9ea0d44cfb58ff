// Screen text on the real desktop: known text drawn in a real window, the region dragged
// over on the capture overlay, and the recognised text shown in a bar; in this process and
// in the running tray application, with the capture hot key pressed over XTest and the
// text in a Tk window of another process.
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWindow>
#include <QtCore/qtestsupport_core.h>

#include <gtest/gtest.h>

#include <cstdio>

#include "../app/TestApp.h"
#include "../app/TestSupport.h"
#include "BriselAtspi.h"
#include "DesktopSupport.h"
#include "DesktopTestWindow.h"
#include "SelTestWindow.h"
#include "bar/BarController.h"
#include "features/ScreenCapture.h"
#include "features/Tesseract.h"
#include "look/Fonts.h"
#include "model/BriselModel.h"
#include "shell/LinuxServices.h"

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
        auto opened = LinuxServices::open();
        ASSERT_TRUE(opened) << opened.error().toStdString();
        services = std::move(opened).value();
        model = TestApp(services->platform(), App::Options{.screenCapture = true});
        capture = model.app().screenCapture();
    }
    void TearDown() override {
        capture = nullptr;
        model.reset();
        services.reset();
    }

    QTemporaryDir config;
    EnvVar configVar{"BRISEL_CONFIG_DIR", config.path().toUtf8()};
    std::unique_ptr<LinuxServices> services;
    TestApp model;
    ScreenCapture* capture = nullptr;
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
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return page.windowHandle() && page.windowHandle()->isExposed(); }, 10000));
    // The window manager may place the frame: read where the text is now.
    QTest::qWait(300);
    const QRect text = QRect(page.mapToGlobal(QPoint(0, 0)), page.size());

    model.bar().captureScreenText();
    ASSERT_TRUE(QTest::qWaitFor([] { return overlays() > 0; }, 20000));
    SelUser::drag(text.topLeft() + QPoint(4, 4), text.bottomRight() - QPoint(4, 4));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.bar().state().has_value(); }, 30000))
        << "no bar after the drag";
    EXPECT_EQ(overlays(), 0);
    EXPECT_EQ(model.bar().state()->text, QStringLiteral("Invoice 4471 is due Friday\nPlease call Dana back"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return model.bar().visible(); }, 10000));
}

TEST_F(ScreenTextDesktop, EscapeCancelsWithoutABar) {
    model.bar().captureScreenText();
    ASSERT_TRUE(QTest::qWaitFor([] { return overlays() > 0; }, 20000));
    // Pressed until the overlay goes: a press before its keyboard grab is in goes elsewhere.
    EXPECT_TRUE(QTest::qWaitFor(
        [] {
            SelUser::key(0xff1b); // Escape
            return overlays() == 0;
        },
        20000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !capture->running(); }, 20000));
    EXPECT_FALSE(model.bar().state());
}

// Last: they bring Xlib's macros.
#include "BriselProcess.h"
#include <X11/keysym.h>

namespace {

// Three lines in large black letters on white, in a Tk window of its own process; `frame`
// is where the text's label is on the screen.
struct TkPage {
    QTemporaryDir dir;
    QProcess wish;
    QRect frame;

    bool open(const QStringList& lines) {
        const QString script = dir.filePath("page.tcl");
        QFile f(script);
        if (!f.open(QIODevice::WriteOnly)) return false;
        f.write("wm title . {Screen text page}\n"
                "label .t -text {" +
                lines.join("\n").toUtf8() +
                "} -font {Helvetica -26} -bg white -fg black -justify left -padx 30 -pady 30\n"
                "pack .t\nwm geometry . +120+120\nupdate\nafter 400\nupdate\n"
                "puts \"[winfo rootx .t] [winfo rooty .t] [winfo width .t] [winfo height .t]\"\n"
                "flush stdout\n");
        f.close();
        wish.start(QStringLiteral("wish"), {script});
        if (!wish.waitForStarted(10000)) return false;
        if (!QTest::qWaitFor([&] { return wish.canReadLine(); }, 20000)) return false;
        const QStringList n = QString::fromUtf8(wish.readLine()).split(' ', Qt::SkipEmptyParts);
        if (n.size() != 4) return false;
        frame = QRect(n[0].toInt(), n[1].toInt(), n[2].toInt(), n[3].toInt());
        return frame.width() > 0;
    }
    ~TkPage() { stop(wish); }
};

// The capture overlay of the running application: a panel as large as the screen.
bool overlayUp(BriselProcess& brisel) {
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    for (const QRect& panel : brisel.panels())
        if (panel.size() == screen) return true;
    return false;
}

class ScreenTextRoad : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!haveDisplay()) GTEST_SKIP() << "no X display";
        if (!Tesseract::program()) GTEST_SKIP() << "no tesseract command (package tesseract-ocr)";
        if (QStandardPaths::findExecutable("wish").isEmpty()) GTEST_SKIP() << "no wish (package tk)";
        ASSERT_TRUE(user.ok());
        ASSERT_TRUE(brisel.start(briselUnderTest())) << brisel.logText();
    }

    // The capture hot key (Ctrl+Alt+Super+T by default), pressed until the overlay is up:
    // the application grabs it only once it has started.
    bool pressCaptureKey() {
        return QTest::qWaitFor(
            [&] {
                user.tap(XK_t, {XK_Control_L, XK_Alt_L, XK_Super_L});
                return QTest::qWaitFor([&] { return overlayUp(brisel); }, 3000);
            },
            20000);
    }

    TestUser user;
    BriselProcess brisel;
};

TEST_F(ScreenTextRoad, TheCaptureKeyAndADragOverAnotherWindowsTextShowItInTheBar) {
    const QStringList lines = {"Invoice 4471 is due Friday", "Please call Dana back",
                               "Room 4B, second floor"};
    TkPage page;
    ASSERT_TRUE(page.open(lines)) << "the Tk window did not come up";
    ASSERT_TRUE(pressCaptureKey()) << brisel.logText();
    const size_t logBefore = brisel.logText().size();
    SelUser::drag(page.frame.topLeft() + QPoint(6, 6), page.frame.bottomRight() - QPoint(6, 6));
    QElapsedTimer sinceRelease;
    sinceRelease.start();
    std::vector<QRect> bar;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            bar = brisel.panels();
            return !bar.empty() && !overlayUp(brisel);
        },
        30000))
        << "no bar after the drag: " << brisel.logText();
    // A figure for the report, never a pass mark.
    const qint64 releaseToBar = sinceRelease.elapsed();
    RecordProperty("releaseToBarMs", int(releaseToBar));
    std::fprintf(stderr, "screen text: drag end to bar %lld ms\n", static_cast<long long>(releaseToBar));
    EXPECT_FALSE(brisel.logText().find("already running") != std::string::npos) << brisel.logText();
    // The drag was the capture's, on our overlay: no road took it for a selection in the
    // window below (the copy fallback would have sent that window Ctrl+C).
    QTest::qWait(1500);
    const std::string afterDrag = brisel.logText().substr(logBefore);
    EXPECT_EQ(afterDrag.find("reported no selection"), std::string::npos) << afterDrag;
    EXPECT_EQ(afterDrag.find("skipped:"), std::string::npos) << afterDrag;

    // The bar is for the recognised text: its Copy puts that text on the clipboard.
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(QStringLiteral("before"));
    // Pressed again while nothing came: a press while the bar still settles may be lost.
    QString copied;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            if (!pressOverAtspi(brisel.pid(), "Copy")) return false;
            return QTest::qWaitFor(
                [&] {
                    copied = clipboard->text();
                    return !copied.isEmpty() && copied != QLatin1String("before");
                },
                2000);
        },
        15000));
    EXPECT_EQ(copied.toStdString(), lines.join('\n').toStdString())
        << buttonNames(brisel.pid()).join(", ").toStdString();
}

TEST_F(ScreenTextRoad, EscapeCancelsWithoutABar) {
    ASSERT_TRUE(pressCaptureKey()) << brisel.logText();
    // Pressed until the overlay goes: a press before its keyboard grab is in goes elsewhere.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            user.tap(XK_Escape);
            return QTest::qWaitFor([&] { return !overlayUp(brisel); }, 500);
        },
        20000));
    EXPECT_FALSE(QTest::qWaitFor([&] { return !brisel.panels().empty(); }, 1000)) << "a bar after Escape";
    // A second capture starts: the first one has ended.
    ASSERT_TRUE(pressCaptureKey()) << brisel.logText();
    EXPECT_FALSE(brisel.logText().find("already running") != std::string::npos) << brisel.logText();
}

} // namespace
