// A quit by a signal leaves one line in the log saying so.
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>

#include "DesktopSupport.h"

// Last: it brings Xlib's macros.
#include "BriselProcess.h"

// Starts Brisel afresh for each signal, sends it, waits for the process to end and reads its log.
// Exit code 0 shows that the signal led to an orderly quit.
TEST(QuitLog, ASignalThatEndsBriselIsLoggedOnce) {
    if (!haveDisplay()) GTEST_SKIP() << "no X display";
    struct Case {
        int number;
        const char* line;
    };
    for (const Case c :
         {Case{SIGTERM, "Brisel: quitting (SIGTERM)"}, Case{SIGINT, "Brisel: quitting (SIGINT)"}}) {
        SCOPED_TRACE(c.line);
        BriselProcess brisel;
        ASSERT_TRUE(brisel.start(briselUnderTest())) << brisel.logText();
        ::kill(pid_t(brisel.pid()), c.number);
        ASSERT_TRUE(brisel.process.waitForFinished(30000));
        EXPECT_EQ(brisel.process.exitCode(), 0);
        const QByteArray log = QByteArray::fromStdString(brisel.logText());
        EXPECT_EQ(log.count(c.line), 1) << log.toStdString();
        // Counts the shared prefix too, so a second quit line with another ending also fails.
        EXPECT_EQ(log.count("Brisel: quitting"), 1) << log.toStdString();
    }
}
