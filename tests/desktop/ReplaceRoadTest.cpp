// Replacing the selection on a real desktop: the model on the production services pastes
// into a text field of another process, and a real click on the toast's Undo gives back
// the text that was there.
#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QtCore/qtestsupport_core.h>

#include <gtest/gtest.h>

#include <cstdio>

#include "../app/TestApp.h"
#include "../app/TestSupport.h"
#include "DesktopSupport.h"
#include "DesktopTestWindow.h"
#include "bar/BarController.h"
#include "bar/UndoToast.h"
#include "desktop/x11/X11Workspace.h"
#include "look/Chip.h"
#include "model/BriselModel.h"
#include "shell/LinuxServices.h"

namespace {

// With this variable set, the test program is the other process: one window whose line
// field holds the variable's text, all of it selected, reporting each change of it on
// standard output.
constexpr const char* kTextWindow = "BRISEL_TEXT_WINDOW";

class TextWindow : public testing::Test {
  public:
    void TestBody() override {
        DesktopTestWindow window;
        window.setWindowTitle(QStringLiteral("Brisel replace test"));
        window.line()->setText(qEnvironmentVariable(kTextWindow));
        ASSERT_TRUE(window.showAndFocus(20000));
        window.line()->selectAll();
        QObject::connect(window.line(), &QLineEdit::textChanged, [](const QString& text) {
            std::printf("text:%s\n", text.toUtf8().constData());
            std::fflush(stdout);
        });
        std::printf("ready\n");
        std::fflush(stdout);
        // Until the test that started it ends it.
        (void)QTest::qWaitFor([] { return false; }, 300000);
    }
};

// Registered only in the other process, so it never runs as a test of its own.
const bool textWindowRegistered = [] {
    if (!qEnvironmentVariableIsSet(kTextWindow)) return false;
    testing::RegisterTest("ReplaceRoadTextWindow", "Runs", nullptr, nullptr, __FILE__, __LINE__,
                          []() -> testing::Test* { return new TextWindow; });
    return true;
}();

// The other process and what it reported.
struct OtherProgram {
    QProcess process;
    QByteArray out;

    bool start(const QString& text) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(kTextWindow, text);
        process.setProcessEnvironment(env);
        process.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=ReplaceRoadTextWindow.*"});
        return process.waitForStarted(10000) && saw("ready\n", 30000);
    }
    ~OtherProgram() {
        if (process.state() == QProcess::NotRunning) return;
        process.kill();
        process.waitForFinished(10000);
    }
    bool saw(const QByteArray& line, int timeoutMs = 10000) {
        return QTest::qWaitFor(
            [&] {
                out += process.readAllStandardOutput();
                return out.contains(line);
            },
            timeoutMs);
    }
};

TEST(ReplaceRoad, AReplaceInAnotherProgramsFieldIsUndoneByAClickOnTheToastsUndo) {
    if (!haveDisplay()) GTEST_SKIP() << "no X display";
    const QString original = QStringLiteral("good morning everyone");
    OtherProgram other;
    ASSERT_TRUE(other.start(original)) << other.out.toStdString();
    X11Workspace workspace;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto front = workspace.frontApplication();
            return front && front->pid == other.process.processId();
        },
        20000))
        << "the other program's window did not come to the front";
    const std::optional<QRect> window = workspace.frontWindowFrame();
    ASSERT_TRUE(window);

    QTemporaryDir config;
    EnvVar configVar("BRISEL_CONFIG_DIR", config.path().toUtf8());
    auto opened = LinuxServices::open();
    ASSERT_TRUE(opened) << opened.error().toStdString();
    auto services = std::move(opened).value();
    {
        TestApp model(services->platform());
        BarController& bar = model.bar();
        bar.show(original, QPointF(window->center()));
        bar.replace(QStringLiteral("Hello there"));
        EXPECT_TRUE(other.saw("text:Hello there\n")) << other.out.toStdString();
        FloatingPanel& panel = bar.toastPanel();
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return panel.isVisible() && panel.windowOpacity() > 0.99; }, 10000));
        auto* toast = dynamic_cast<UndoToast*>(panel.hosted());
        ASSERT_TRUE(toast && toast->undoChip());
        QTest::qWait(300);
        const QByteArray shot = qgetenv("BRISEL_SHOT");
        if (!shot.isEmpty())
            QProcess::execute("import", {"-window", "root", QString::fromLocal8Bit(shot) + "-toast.png"});

        TestUser user;
        ASSERT_TRUE(user.ok());
        Chip* undo = toast->undoChip();
        user.moveTo(undo->mapToGlobal(undo->rect().center()));
        user.click();
        EXPECT_TRUE(other.saw(("text:" + original + "\n").toUtf8())) << other.out.toStdString();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !panel.isVisible(); }, 5000));
        // The click left the focus with the other program.
        const auto front = workspace.frontApplication();
        ASSERT_TRUE(front);
        EXPECT_EQ(front->pid, other.process.processId());
    }
    services.reset();
}

} // namespace
