#pragma once
// The settings window over the real model and settings store with the fakes, and the key
// names of a pretend keyboard.

#include <QApplication>
#include <QKeyEvent>
#include <QtTest/QTest>

#include <map>
#include <memory>

#include <unicode/timezone.h>

#include "ModelFakes.h"
#include "desktop/KeyNames.h"
#include "features/Updates.h"
#include "settings/SettingsWindow.h"
#include "shell/Windows.h"

// Server key codes of the pretend keyboard, each a macOS key code and its text.
class FakeKeyNames : public KeyNames {
  public:
    std::optional<uint16_t> macKeyCode(quint32 scan) override {
        const auto it = keys.find(scan);
        if (it == keys.end()) return std::nullopt;
        return it->second.first;
    }
    std::string characters(quint32 scan) override {
        const auto it = keys.find(scan);
        return it == keys.end() ? std::string() : it->second.second;
    }
    // Scan code 0 is what QTest sends; evdev + 8 codes for the rest.
    std::map<quint32, std::pair<uint16_t, std::string>> keys{
        {38, {0, "a"}}, {45, {40, "k"}}, {25, {13, "w"}}, {37, {59, ""}}, {9, {53, "\x1b"}}, {66, {57, ""}}};
};

// ICU's default zone pinned for a test: the days of the usage statistics are its days.
class PinnedZone {
  public:
    explicit PinnedZone(const char* id) : saved_(icu::TimeZone::createDefault()) {
        icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(id)));
    }
    ~PinnedZone() { icu::TimeZone::adoptDefault(saved_); }

  private:
    icu::TimeZone* saved_;
};

struct SettingsRig {
    ModelRig rig;
    FakeKeyNames keyNames;
    TestApp model;
    std::unique_ptr<SettingsWindow> window;

    explicit SettingsRig(bool load = true) {
        Services s = rig.platform();
        s.keyNames = &keyNames;
        // With the updates, as the application shell makes them.
        model = TestApp(s, App::Options{.updates = true});
        if (load) model->loadSettings();
    }
    SettingsWindow& open() {
        if (!window) window = std::make_unique<SettingsWindow>(Windows::contextOf(model.app()));
        window->show();
        window->activateWindow();
        (void)QTest::qWaitForWindowExposed(window.get(), 5000);
        settle();
        return *window;
    }
    // Lets the model's coalesced update reach the window.
    void settle() {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    template <class T> T* find(const QString& name) const { return window->findChild<T*>(name); }
    // A key press with the server key code a real keyboard would send.
    void press(QWidget* to, int key, Qt::KeyboardModifiers mods, quint32 scan) {
        QKeyEvent down(QEvent::KeyPress, key, mods, scan, 0, 0);
        QApplication::sendEvent(to, &down);
        settle();
    }
    ~SettingsRig() {
        window.reset();
        model.reset();
    }
};
