#pragma once
// The two global hot keys: the show-bar shortcut and the capture one. Registered once made
// and at the start, again whenever either setting changes, and off while a shortcut is recorded, so
// the recorder gets the keys. Whether the desktop gave each is the model's hasHotKey /
// hasCaptureKey. Main thread only.

#include <QMetaObject>

#include <functional>
#include <memory>

#include "base/Lifetime.h"

class BriselModel;
class HotKey;
class HotKeys;

class ShortcutKeys {
  public:
    struct Context {
        // The two shortcuts and the recording, read; whether the desktop gave each key, set.
        BriselModel& model;
        HotKeys& hotKeys;
        // What each key does, on the event loop's next turn.
        std::function<void()> showBar;
        std::function<void()> captureScreenText;
    };
    explicit ShortcutKeys(Context context);
    ~ShortcutKeys();
    ShortcutKeys(const ShortcutKeys&) = delete;
    ShortcutKeys& operator=(const ShortcutKeys&) = delete;

    // Releases both hot keys and, unless a shortcut is being recorded, registers them again.
    void registerShortcut();

  private:
    Context c_;
    std::unique_ptr<HotKey> hotKey_;
    std::unique_ptr<HotKey> captureKey_;
    QMetaObject::Connection settingWatch_, recordingWatch_;
    // Ends first: no press posted earlier runs once the keys are gone.
    Lifetime life_;
};
