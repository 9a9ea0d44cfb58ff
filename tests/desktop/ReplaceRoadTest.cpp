// Replacing the selection on a real desktop: the model on the production services pastes
// into a text field of another process, and a real click on the toast's Undo gives back
// the text that was there.
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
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

#include <X11/keysym.h>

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

// The production services over a private settings folder.
struct Production {
    QTemporaryDir config;
    EnvVar configVar{"BRISEL_CONFIG_DIR", config.path().toUtf8()};
    std::unique_ptr<LinuxServices> services;
    QString error;
    bool open() {
        auto opened = LinuxServices::open();
        if (!opened) {
            error = opened.error();
            return false;
        }
        services = std::move(opened).value();
        return true;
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

    Production production;
    ASSERT_TRUE(production.open()) << production.error.toStdString();
    {
        TestApp model(production.services->platform());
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
}

// A terminal takes the paste with its own key and gets no Undo: its Ctrl+Z would stop the
// job it runs. Told by what its process holds, whatever the desktop calls it (urxvt's
// entry is rxvt-unicode).
TEST(ReplaceRoad, ATerminalTakesThePasteAndItsToastOffersNoUndo) {
    if (!haveDisplay()) GTEST_SKIP() << "no X display";
    const QString urxvt = QStandardPaths::findExecutable(QStringLiteral("urxvt"));
    if (urxvt.isEmpty()) GTEST_SKIP() << "urxvt is not installed (scripts/deps.sh --test installs it)";
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QString typed = work.filePath("typed");
    QProcess terminal;
    terminal.start(
        urxvt, {"-geometry", "60x4+120+120", "-e", "sh", "-c", "touch \"$1\"; cat > \"$1\"", "sh", typed});
    ASSERT_TRUE(terminal.waitForStarted(10000));
    X11Workspace workspace;
    std::optional<FrontApp> front;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            front = workspace.frontApplication();
            return front && front->pid == terminal.processId() && QFile::exists(typed);
        },
        20000))
        << "urxvt did not come to the front";
    EXPECT_EQ(front->id, QStringLiteral("rxvt-unicode"));
    const std::optional<QRect> window = workspace.frontWindowFrame();
    ASSERT_TRUE(window);

    Production production;
    ASSERT_TRUE(production.open()) << production.error.toStdString();
    {
        TestApp model(production.services->platform());
        BarController& bar = model.bar();
        bar.show(QStringLiteral("ls"), QPointF(window->center()));
        bar.replace(QStringLiteral("Hello there"));
        FloatingPanel& panel = bar.toastPanel();
        ASSERT_TRUE(QTest::qWaitFor([&] { return panel.isVisible(); }, 10000));
        auto* toast = dynamic_cast<UndoToast*>(panel.hosted());
        ASSERT_TRUE(toast);
        EXPECT_FALSE(toast->undoChip()) << "the toast offers an Undo the terminal would take as Ctrl+Z";
        QTest::qWait(500);
        TestUser user;
        ASSERT_TRUE(user.ok());
        user.tap(XK_Return);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                QFile f(typed);
                return f.open(QIODevice::ReadOnly) && f.readAll() == "Hello there\n";
            },
            5000))
            << "the paste did not reach the terminal's program";
    }
    terminal.terminate();
    terminal.waitForFinished(5000);
}

} // namespace
