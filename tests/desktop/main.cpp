// Desktop tests talk to a real X server; without a display each test skips itself.
#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Every Brisel the tests start logs into a folder of the run's own, never the user's, and
    // writes the selection roads' steps, which the tests wait for, to standard error.
    QTemporaryDir state;
    qputenv("XDG_STATE_HOME", state.path().toUtf8());
    qputenv("BRISEL_LOG", "debug");
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        // No QApplication can be made; the tests see no instance and skip.
        return RUN_ALL_TESTS();
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
