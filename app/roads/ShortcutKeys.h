#pragma once
// The two global hot keys: the show-bar shortcut and the capture one. Registered once made
// and at the start, again whenever either setting changes, and off while a shortcut is recorded, so
// the recorder gets the keys. Whether the desktop gave each is the model's hasHotKey /
// hasCaptureKey. Main thread only.

#include <QMetaObject>

#include <memory>

class BriselModel;
class HotKey;
struct Parts;

class ShortcutKeys {
  public:
    ShortcutKeys(BriselModel& model, Parts& parts);
    ~ShortcutKeys();
    ShortcutKeys(const ShortcutKeys&) = delete;
    ShortcutKeys& operator=(const ShortcutKeys&) = delete;

    // Releases both hot keys and, unless a shortcut is being recorded, registers them again.
    void registerShortcut();

  private:
    BriselModel& model_;
    Parts& parts_;
    std::unique_ptr<HotKey> hotKey_;
    std::unique_ptr<HotKey> captureKey_;
    QMetaObject::Connection settingWatch_, recordingWatch_;
};
