// The General page over the real model: its controls write the stored settings, and the
// shortcut recorder records from keys sent to the settings window only.
#include <QAbstractButton>
#include <QFile>
#include <QLineEdit>

#include <gtest/gtest.h>

#include "FullSettings.h"
#include "Golden.h"
#include "SettingsTestRig.h"
#include "settings/GeneralPage.h"
#include "settings/Kit.h"
#include "settings/ShortcutRecorder.h"
#include "shell/Windows.h"

namespace {

Shortcut stored(const SettingsStore& store, const char* key) {
    const auto data = store.data(QString::fromLatin1(key));
    if (!data) return {};
    return Shortcut::fromJSON(data->toStdString()).value_or(Shortcut{});
}

} // namespace

TEST(ShortcutRecorderKeys, WhatEachPressDoes) {
    struct Case {
        const char* name;
        int key;
        Qt::KeyboardModifiers mods;
        std::optional<uint16_t> mac;
        const char* characters;
        RecorderKeys::Outcome outcome;
    };
    const Case cases[] = {
        {"a plain key is ignored", Qt::Key_A, Qt::NoModifier, 0, "a", {}},
        {"Shift alone is not enough", Qt::Key_A, Qt::ShiftModifier, 0, "a", {}},
        {"Ctrl+Shift+A is a shortcut",
         Qt::Key_A,
         Qt::ControlModifier | Qt::ShiftModifier,
         0,
         "a",
         {false, Shortcut{0, 4608, "⌃⇧A"}}},
        {"Super is Command",
         Qt::Key_K,
         Qt::MetaModifier | Qt::AltModifier,
         40,
         "k",
         {false, Shortcut{40, 2304, "⌥⌘K"}}},
        {"Ctrl pressed alone is ignored", Qt::Key_Control, Qt::ControlModifier, 59, "", {}},
        {"Alt after Ctrl is ignored", Qt::Key_Alt, Qt::ControlModifier | Qt::AltModifier, 58, "", {}},
        {"Super pressed alone is ignored", Qt::Key_Super_L, Qt::MetaModifier, 55, "", {}},
        {"Caps Lock with Ctrl is ignored", Qt::Key_CapsLock, Qt::ControlModifier, 57, "", {}},
        {"Num Lock with Ctrl is ignored", Qt::Key_NumLock, Qt::ControlModifier, 71, "", {}},
        {"a key with no stored code is skipped", Qt::Key_F35, Qt::ControlModifier, std::nullopt, "", {}},
        {"Escape cancels", Qt::Key_Escape, Qt::NoModifier, 53, "\x1b", {true, std::nullopt}},
        {"Escape with modifiers cancels",
         Qt::Key_Escape,
         Qt::ControlModifier,
         53,
         "\x1b",
         {true, std::nullopt}},
        {"Space shows its name",
         Qt::Key_Space,
         Qt::ControlModifier | Qt::AltModifier,
         49,
         " ",
         {false, Shortcut{49, 6144, "⌃⌥Space"}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RecorderKeys::read(c.key, c.mods, c.mac, c.characters), c.outcome) << c.name;
}

TEST(GeneralPage, ControlsWriteTheStoredSettings) {
    SettingsRig s;
    s.open();
    struct Case {
        const char* control;
        const char* key;
    };
    for (const Case c :
         {Case{"automatic", "automatic"}, Case{"keyboardSelections", "keyboardSelections"},
          Case{"ignoreCodeWords", "ignoreCodeWords"}, Case{"learnFavourites", "learnFavourites"},
          Case{"showSuggestion", "showSuggestion"}}) {
        auto* toggle = s.find<Kit::Switch>(QString::fromLatin1(c.control));
        ASSERT_TRUE(toggle) << c.control;
        const bool before = toggle->isOn();
        toggle->click();
        s.settle();
        EXPECT_EQ(s.rig.reread().boolean(QString::fromLatin1(c.key)), !before) << c.control;
        EXPECT_EQ(toggle->isOn(), !before) << c.control;
    }
    // Open at login goes to the login item and shows what it says afterwards.
    auto* login = s.find<Kit::Switch>(QStringLiteral("opensAtLogin"));
    login->click();
    s.settle();
    EXPECT_TRUE(s.rig.loginItem.on);
    EXPECT_TRUE(login->isOn());
    s.rig.loginItem.failure = QStringLiteral("read-only folder");
    login->click();
    s.settle();
    EXPECT_TRUE(login->isOn()) << "the real state again after a failure";

    auto* engines = s.find<Kit::Segmented>(QStringLiteral("searchEngine"));
    ASSERT_TRUE(engines);
    EXPECT_TRUE(engines->button(QStringLiteral("google"))->isChecked());
    engines->button(QStringLiteral("brave"))->click();
    s.settle();
    EXPECT_EQ(s.rig.reread().text(QStringLiteral("searchEngine")), QStringLiteral("brave"));
    EXPECT_TRUE(engines->button(QStringLiteral("brave"))->isChecked());
    EXPECT_FALSE(engines->button(QStringLiteral("google"))->isChecked());
}

// A switch whose value the file does not take goes back to the stored value at once, and
// the page says why under it; the tray tells of its own failed writes once, by a
// notification, while the window is not there to show it.
TEST(GeneralPage, ASwitchThatCannotBeSavedGoesBackAndThePageSaysWhy) {
    SettingsRig s;
    ASSERT_TRUE(fillToTheBound(s.rig.store));
    const QByteArray file = [&] {
        QFile f(s.rig.store.filePath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    // The tray's windows, which know whether the settings are shown.
    Windows windows(Windows::contextOf(s.model.app()));
    const auto open = [&] {
        windows.openSettings();
        (void)QTest::qWaitForWindowExposed(windows.settings(), 5000);
        s.settle();
    };
    open();
    auto* toggle = windows.settings()->findChild<Kit::Switch*>(QStringLiteral("learnFavourites"));
    auto* line = windows.settings()->findChild<Kit::Note*>(QStringLiteral("saveProblem"));
    ASSERT_TRUE(toggle && line);
    EXPECT_FALSE(line->isVisible());
    for (int press = 0; press < 2; ++press) {
        QTest::mouseClick(toggle, Qt::LeftButton);
        s.settle();
        EXPECT_TRUE(toggle->isOn()) << "press " << press;
        EXPECT_TRUE(line->isVisible());
        EXPECT_EQ(line->label()->text(), "Could not save the settings: the file would be larger than 4 MiB.");
    }
    QFile f(s.rig.store.filePath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), file);
    EXPECT_TRUE(s.rig.notifier.shown.empty()) << "the page says it";

    // With the window closed, the tray's own writes tell once.
    windows.settings()->hide();
    for (int i = 0; i < 3; ++i)
        s.model->setLastAI(QStringLiteral("aiRewrite%1").arg(i));
    ASSERT_EQ(s.rig.notifier.shown.size(), 1u);
    EXPECT_EQ(s.rig.notifier.shown[0].second,
              "Could not save the settings: the file would be larger than 4 MiB.");

    // Room again: the next press is kept and the line goes.
    ASSERT_TRUE(s.rig.store.remove(QStringLiteral("filler0")));
    open();
    QTest::mouseClick(toggle, Qt::LeftButton);
    s.settle();
    EXPECT_FALSE(toggle->isOn());
    EXPECT_FALSE(line->isVisible());
    EXPECT_EQ(s.rig.reread().boolean(QStringLiteral("learnFavourites")), false);
}

TEST(GeneralPage, SmartToolSwitchesKeepEachNameOnceAndOffAtTheEnd) {
    SettingsRig s(false);
    s.rig.store.setTextList(QStringLiteral("smartOff"),
                            {QStringLiteral("file"), QStringLiteral("json"), QStringLiteral("file")});
    s.model->loadSettings();
    s.open();
    auto* file = s.find<Kit::Switch>(QStringLiteral("smart-file"));
    auto* phone = s.find<Kit::Switch>(QStringLiteral("smart-phone"));
    auto* json = s.find<Kit::Switch>(QStringLiteral("smart-json"));
    ASSERT_TRUE(file && phone && json);
    EXPECT_FALSE(file->isOn());
    EXPECT_FALSE(json->isOn());
    EXPECT_TRUE(phone->isOn());
    file->click();
    s.settle();
    EXPECT_EQ(s.rig.reread().textList(QStringLiteral("smartOff")), QStringList{QStringLiteral("json")});
    phone->click();
    s.settle();
    json->click();
    s.settle();
    json->click();
    s.settle();
    EXPECT_EQ(s.rig.reread().textList(QStringLiteral("smartOff")),
              (QStringList{QStringLiteral("phone"), QStringLiteral("json")}));
    EXPECT_TRUE(file->isOn());
    EXPECT_FALSE(phone->isOn());
    auto* longText = s.find<Kit::Switch>(QStringLiteral("smart-long-text"));
    ASSERT_TRUE(longText);
    longText->click();
    s.settle();
    EXPECT_EQ(s.model->smartOff().back(), QStringLiteral("long text"));
}

TEST(GeneralPage, RecordsAShortcutFromKeysSentToTheWindow) {
    SettingsRig s;
    SettingsWindow& w = s.open();
    EXPECT_EQ(s.rig.hotKeys.keys.registered(), 2u);
    auto* button = s.find<RecorderButton>(QStringLiteral("shortcut"));
    auto* capture = s.find<RecorderButton>(QStringLiteral("captureShortcut"));
    auto* reset = s.find<QAbstractButton>(QStringLiteral("resetShortcut"));
    ASSERT_TRUE(button && capture && reset);
    EXPECT_EQ(button->caps()->caps(), (QStringList{"Ctrl", "Alt", "Super", "M"}));
    EXPECT_EQ(button->accessibleDescription(), QStringLiteral("Ctrl+Alt+Super+M"));
    EXPECT_TRUE(reset->isHidden());

    button->click();
    s.settle();
    EXPECT_TRUE(s.model->recordingShortcut());
    EXPECT_EQ(s.rig.hotKeys.keys.registered(), 0u) << "no hot key while recording";
    EXPECT_TRUE(button->recording());
    EXPECT_FALSE(capture->recording());

    // Keys sent to another window are that window's (as the bar's ask field gets them).
    QLineEdit elsewhere;
    QKeyEvent typed(QEvent::KeyPress, Qt::Key_O, Qt::ControlModifier, 32, 0, 0, QStringLiteral("o"));
    QApplication::sendEvent(&elsewhere, &typed);
    QKeyEvent plain(QEvent::KeyPress, Qt::Key_K, Qt::NoModifier, 45, 0, 0, QStringLiteral("k"));
    QApplication::sendEvent(&elsewhere, &plain);
    EXPECT_EQ(elsewhere.text(), QStringLiteral("k"));
    EXPECT_TRUE(s.model->recordingShortcut());

    // Modifiers alone and plain keys change nothing; the recording goes on.
    s.press(&w, Qt::Key_Control, Qt::ControlModifier, 37);
    s.press(&w, Qt::Key_A, Qt::NoModifier, 38);
    s.press(&w, Qt::Key_A, Qt::ShiftModifier, 38);
    EXPECT_TRUE(s.model->recordingShortcut());
    s.press(&w, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier, 45);
    EXPECT_FALSE(s.model->recordingShortcut());
    const Shortcut want{40, 6144, "⌃⌥K"};
    EXPECT_EQ(s.model->shortcut(), want);
    EXPECT_EQ(stored(s.rig.reread(), "shortcut"), want);
    // Registered again with the new keys, the capture shortcut after it.
    ASSERT_GE(s.rig.hotKeys.created.size(), 2u);
    EXPECT_EQ(s.rig.hotKeys.created.end()[-2], (std::pair<uint32_t, uint32_t>{40, 6144}));
    EXPECT_EQ(s.rig.hotKeys.keys.registered(), 2u);
    EXPECT_TRUE(s.rig.hotKeys.keys.press(40, 6144));
    EXPECT_EQ(button->caps()->caps(), (QStringList{"Ctrl", "Alt", "K"}));

    // Reset brings the default back and stores it.
    EXPECT_FALSE(reset->isHidden());
    reset->click();
    s.settle();
    EXPECT_EQ(stored(s.rig.reread(), "shortcut"), BriselModel::defaultShortcut());
    EXPECT_TRUE(reset->isHidden());
}

TEST(GeneralPage, TheWindowsOwnShortcutsWaitWhileRecording) {
    SettingsRig s;
    SettingsWindow& w = s.open();
    s.find<RecorderButton>(QStringLiteral("captureShortcut"))->click();
    s.settle();
    ASSERT_TRUE(s.model->recordingCapture());
    // Ctrl+W would close the window; recording, it is the new capture shortcut (QTest's
    // keys come with server key code 0).
    s.keyNames.keys[0] = {13, "w"};
    QTest::keyClick(&w, Qt::Key_W, Qt::ControlModifier);
    s.settle();
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(s.model->recordingShortcut());
    EXPECT_EQ(stored(s.rig.reread(), "captureShortcut"), (Shortcut{13, 4096, "⌃W"}));
    EXPECT_EQ(s.model->shortcut(), BriselModel::defaultShortcut());

    // Escape while recording cancels, and does not close the window either.
    const Shortcut before = s.model->shortcut();
    s.find<RecorderButton>(QStringLiteral("shortcut"))->click();
    s.settle();
    QTest::keyClick(&w, Qt::Key_Escape);
    s.settle();
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(s.model->recordingShortcut());
    EXPECT_EQ(s.model->shortcut(), before);
    EXPECT_EQ(s.rig.hotKeys.keys.registered(), 2u);
}

TEST(GeneralPage, RecordingEndsWhenTheWindowClosesButNotWhenThePageChanges) {
    SettingsRig s;
    SettingsWindow& w = s.open();
    auto* button = s.find<RecorderButton>(QStringLiteral("shortcut"));
    auto* capture = s.find<RecorderButton>(QStringLiteral("captureShortcut"));
    // A press on either button during a recording only ends it.
    capture->click();
    s.settle();
    button->click();
    s.settle();
    EXPECT_FALSE(s.model->recordingShortcut());
    EXPECT_EQ(s.rig.hotKeys.keys.registered(), 2u);

    button->click();
    s.settle();
    ASSERT_TRUE(s.model->recordingShortcut());
    w.close();
    s.settle();
    EXPECT_FALSE(s.model->recordingShortcut());
    EXPECT_EQ(s.rig.hotKeys.keys.registered(), 2u);
    EXPECT_FALSE(s.model.commands().recorder());

    // Another window in front ends it too.
    s.open();
    button->click();
    s.settle();
    ASSERT_TRUE(s.model->recordingShortcut());
    {
        QWidget other;
        other.show();
        other.activateWindow();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !s.model->recordingShortcut(); }, 5000));
    }
    EXPECT_EQ(s.rig.hotKeys.keys.registered(), 2u);

    s.open();
    button->click();
    s.settle();
    ASSERT_TRUE(s.model->recordingShortcut());
    // Another page goes on recording: only a key, Escape or closing the window ends it.
    s.model->setSettingsPage(QStringLiteral("stats"));
    s.settle();
    EXPECT_TRUE(s.model->recordingShortcut());
    s.press(&w, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier, 45);
    EXPECT_FALSE(s.model->recordingShortcut());
    EXPECT_EQ(s.model->shortcut(), (Shortcut{40, 6144, "⌃⌥K"}));
}

TEST(GeneralPage, ARefusedOrSharedCombinationIsSavedWithAWarning) {
    SettingsRig s;
    s.rig.hotKeys.keys.refused.insert({40, 6144});
    s.open();
    auto* shortcutRow = s.find<QWidget>(QStringLiteral("row-shortcut"));
    auto* warning = shortcutRow->findChild<QLabel*>(QStringLiteral("rowWarning"));
    ASSERT_TRUE(warning);
    EXPECT_TRUE(warning->isHidden());
    s.find<RecorderButton>(QStringLiteral("shortcut"))->click();
    s.settle();
    s.press(s.window.get(), Qt::Key_K, Qt::ControlModifier | Qt::AltModifier, 45);
    EXPECT_EQ(stored(s.rig.reread(), "shortcut"), (Shortcut{40, 6144, "⌃⌥K"}));
    EXPECT_FALSE(warning->isHidden());
    EXPECT_EQ(warning->text(), QStringLiteral("These keys do nothing: another program holds them."));

    // The capture shortcut's keys: one grab cannot serve both.
    s.model->setShortcut(s.model->captureShortcut());
    s.settle();
    EXPECT_FALSE(warning->isHidden());
    EXPECT_TRUE(warning->text().startsWith(QStringLiteral("The same keys as")));
    auto* captureWarning = s.find<QWidget>(QStringLiteral("row-captureShortcut"))
                               ->findChild<QLabel*>(QStringLiteral("rowWarning"));
    EXPECT_FALSE(captureWarning->isHidden());
    s.model->setShortcut(BriselModel::defaultShortcut());
    s.settle();
    EXPECT_TRUE(warning->isHidden());
    EXPECT_TRUE(captureWarning->isHidden());
}

TEST(GeneralPage, RecordingSubtitlesAndTheGolden) {
    SettingsRig s;
    SettingsWindow& w = s.open();
    Golden::expectMatches(w.grab().toImage(), QStringLiteral("settings/general"));
    s.find<RecorderButton>(QStringLiteral("captureShortcut"))->click();
    s.settle();
    const QString pressing = QStringLiteral("Press the new keys, with Super, Alt or Ctrl. Esc cancels.");
    for (const char* row : {"row-shortcut", "row-captureShortcut"})
        EXPECT_EQ(s.find<QWidget>(QString::fromLatin1(row))
                      ->findChild<QLabel*>(QStringLiteral("rowSubtitle"))
                      ->text(),
                  pressing)
            << row;
    EXPECT_TRUE(s.find<QWidget>(QStringLiteral("resetShortcut"))->isHidden());
    Golden::expectMatches(s.find<QWidget>(QStringLiteral("row-captureShortcut"))->grab().toImage(),
                          QStringLiteral("settings/recorder-recording"));
    s.model.commands().stopRecordingShortcut();
}
