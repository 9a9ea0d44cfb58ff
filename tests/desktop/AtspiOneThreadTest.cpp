// libatspi dispatches every application's connection from GLib's default context: the tray
// application must run it on its AT-SPI thread alone. Many reads while GTK and Qt programs
// (and a Tk window, which has no accessibility) come and go, the real executable with a
// preloaded guard that tells a D-Bus dispatch on its main thread.
#include <QProcess>
#include <QStandardPaths>
#include <QtCore/qtestsupport_core.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "BriselAtspi.h"
#include "DesktopSupport.h"
#include "DesktopTestWindow.h"
#include "SelTestWindow.h"

// Last: they bring Xlib's macros.
#include "BriselProcess.h"
#include <X11/keysym.h>

namespace {

const QString kWords = QStringLiteral("alpha beta gamma delta");

// A program started without waiting for it, as a user opens and closes windows.
std::unique_ptr<QProcess> launch(const QString& tool, const QStringList& arguments) {
    const QString program = QStandardPaths::findExecutable(tool);
    if (program.isEmpty()) return nullptr;
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("QT_NO_GLIB");
    process->setProcessEnvironment(env);
    process->start(program, arguments);
    return process;
}

// A GTK entry showing the words, and where a letter of "gamma" is once it tells (none when
// it did not come up).
std::unique_ptr<QProcess> entryShowing(std::optional<QRect>& word) {
    auto entry = launch("zenity", {"--entry", "--title", "Reads", "--text", "Name", "--entry-text", kWords,
                                   "--width", "500"});
    word.reset();
    if (!entry || !entry->waitForStarted(10000)) return entry;
    (void)QTest::qWaitFor(
        [&] {
            return (word = characterOnScreen(entry->processId(), int(kWords.indexOf("gamma")) + 1))
                .has_value();
        },
        20000);
    return entry;
}

TEST(AtspiOneThread, ReadsWhileProgramsComeAndGoRunLibatspiOnItsOwnThreadOnly) {
    if (!haveDisplay()) GTEST_SKIP() << "no X display";
    if (QStandardPaths::findExecutable(QStringLiteral("zenity")).isEmpty())
        GTEST_SKIP() << "zenity is not installed (scripts/deps.sh --test installs it)";
    BriselProcess brisel;
    brisel.environment = {{"LD_PRELOAD", QStringLiteral(BRISEL_MAIN_THREAD_GUARD)},
                          // The sanitizer build wants its runtime first; the guard is loaded before it.
                          {"ASAN_OPTIONS", "verify_asan_link_order=0:detect_leaks=0"}};
    ASSERT_TRUE(brisel.start(briselUnderTest())) << brisel.logText();
    TestUser user;
    ASSERT_TRUE(user.ok());
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::optional<QRect> word;
        auto entry = entryShowing(word);
        ASSERT_TRUE(word);
        // Others arrive while Brisel reads, and leave in the middle of its reads.
        std::vector<std::unique_ptr<QProcess>> others;
        others.push_back(launch("zenity", {"--info", "--text", "passing by"}));
        others.push_back(launch("mousepad", {}));
        others.push_back(launch("featherpad", {}));
        others.push_back(launch("wish", {}));
        for (int read = 0; read < 4; ++read) {
            SelUser::click(word->center(), 2);
            QTest::qWait(150 + 100 * read);
            user.tap(XK_m, {XK_Control_L, XK_Alt_L, XK_Super_L});
            if (read == 1)
                for (auto& other : others)
                    if (other) other->kill();
            QTest::qWait(300);
            SelUser::click(QPoint(5, 700));
        }
        entry->kill();
        for (auto& other : others)
            if (other) other->waitForFinished(5000);
        entry->waitForFinished(5000);
        ASSERT_EQ(brisel.process.state(), QProcess::Running)
            << "exit " << brisel.process.exitCode()
            << (brisel.process.exitStatus() == QProcess::CrashExit ? " (crashed)" : "") << "\n"
            << brisel.logText();
    }
    // It still reads: a word in a new window opens its bar.
    std::optional<QRect> word;
    auto entry = entryShowing(word);
    ASSERT_TRUE(word);
    ASSERT_TRUE(brisel.waitForNoBar());
    SelUser::click(word->center(), 2);
    EXPECT_EQ(brisel.waitForBar().size(), 1u) << brisel.logText();
    entry->kill();
    entry->waitForFinished(5000);
    EXPECT_EQ(brisel.logText().find("main-thread guard"), std::string::npos) << brisel.logText();
}

} // namespace
