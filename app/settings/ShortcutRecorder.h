#pragma once
// Recording a global shortcut from key presses in the settings window. While a recording
// runs, the settings commands hold a key filter that takes every key press sent to that
// window (and its shortcut-override event, so the window's own shortcuts do not fire
// first); keys sent to any other window pass.

#include <QObject>
#include <QPointer>

#include <optional>
#include <string_view>

#include "desktop/Shortcut.h"

class SettingsCommands;
class QWidget;

namespace RecorderKeys {

// What one key press does to a recording.
struct Outcome {
    bool escape = false;                 // ends it, nothing changes
    std::optional<Shortcut> combination; // ends it and is saved
    bool operator==(const Outcome&) const = default;
};

// Modifier and lock keys pressed alone never end a recording.
bool isModifierOrLock(int qtKey);
// Ctrl, Alt, Shift and Super (Qt's Meta on X11) as the stored mask.
uint32_t carbon(Qt::KeyboardModifiers modifiers);
// `macKeyCode` is the physical key's stored code, none when it has none (then the key is
// skipped: it could never be registered). Neither field set: the press is ignored.
Outcome read(int qtKey, Qt::KeyboardModifiers modifiers, std::optional<uint16_t> macKeyCode,
             std::string_view characters);

} // namespace RecorderKeys

class KeyNames;

class ShortcutRecorder : public QObject {
    Q_OBJECT
  public:
    // Made by SettingsCommands::startRecordingShortcut.
    ShortcutRecorder(SettingsCommands& commands, KeyNames& keyNames, QWidget* window);
    ~ShortcutRecorder() override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // Both may go first: a recorder ended by its own press is deleted later.
    QPointer<SettingsCommands> commands_;
    QPointer<QWidget> window_;
    // The platform's, which outlives the commands; read only while they live.
    KeyNames& keyNames_;
};
