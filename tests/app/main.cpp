// One QApplication for every app test: offscreen platform (set by ctest), fixed locale.
#include <QApplication>
#include <QLocale>

#include <cstring>

#include <gtest/gtest.h>

#include "claude/ClaudeHook.h"
#include "model/SettingRead.h"
#include "services/SettingsStore.h"

int main(int argc, char** argv) {
    // The hook tests run the hook as this program, so that the application they play is a
    // process of the same program, as the hook requires.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--hook") == 0)
            ClaudeHook::runFromCommandLine(+[]() -> std::optional<bool> {
                return BriselModel::read<Setting::approveFromAlert>(SettingsStore());
            });
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
