/*
 * Turns key presses sent to one window into the outcome of a shortcut recording. The event filter
 * picks out that window's key events while this recorder is the commands' current one, looks up
 * the physical key's code and characters, and lets RecorderKeys::read decide. The decision goes
 * back through recordShortcutKey; the filter itself keeps no state about the recording.
 */
#include "settings/ShortcutRecorder.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include "desktop/KeyMap.h"
#include "desktop/KeyNames.h"
#include "model/BriselModel.h"
#include "settings/SettingsCommands.h"

namespace RecorderKeys {

bool isModifierOrLock(int qtKey) {
    switch (qtKey) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
    case Qt::Key_Mode_switch:
    case Qt::Key_unknown:
        return true;
    default:
        return false;
    }
}

// Only these four flags are looked at, so others, such as Qt's keypad flag, do not reach the mask.
uint32_t carbon(Qt::KeyboardModifiers modifiers) {
    Mods mods = 0;
    if (modifiers & Qt::ControlModifier) mods |= Mod::ctrl;
    if (modifiers & Qt::AltModifier) mods |= Mod::alt;
    if (modifiers & Qt::ShiftModifier) mods |= Mod::shift;
    if (modifiers & Qt::MetaModifier) mods |= Mod::super;
    return KeyMap::toCarbon(mods);
}

Outcome read(int qtKey, Qt::KeyboardModifiers modifiers, std::optional<uint16_t> macKeyCode,
             std::string_view characters) {
    constexpr uint16_t escapeCode = 53;
    // Tested before anything else, so Escape cancels whatever modifiers are held and even without
    // a stored code. Either the Qt key or the physical code is enough; an empty code compares
    // unequal.
    if (qtKey == Qt::Key_Escape || macKeyCode == escapeCode) return {true, std::nullopt};
    // Must come before the next line, which reads the code without checking it.
    if (isModifierOrLock(qtKey) || !macKeyCode) return {};
    return {false, Shortcut::record(*macKeyCode, carbon(modifiers), characters)};
}

} // namespace RecorderKeys

ShortcutRecorder::ShortcutRecorder(SettingsCommands& commands, KeyNames& keyNames, QWidget* window)
    : commands_(&commands), window_(window), keyNames_(keyNames) {
    // Key events go to whichever child has the focus, so the filter sits on the application rather
    // than on the window.
    qApp->installEventFilter(this);
}

ShortcutRecorder::~ShortcutRecorder() {
    if (qApp) qApp->removeEventFilter(this);
}

bool ShortcutRecorder::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || !window_ || widget->window() != window_) return false;
    // Ended already (this filter goes once the press that ended it is handled).
    if (!commands_ || !commands_->model().recordingShortcut() || commands_->recorder() != this) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    key->accept();
    // Accepting the override makes Qt deliver the key as an ordinary press, which comes back
    // through this filter and is read then. Reading it here too would count it twice.
    if (type == QEvent::ShortcutOverride) return true;
    // Repeats of a held key are swallowed but not read.
    if (key->isAutoRepeat()) return true;
    KeyNames& names = keyNames_;
    const std::optional<uint16_t> mac = names.macKeyCode(key->nativeScanCode());
    const std::string characters = names.characters(key->nativeScanCode());
    const RecorderKeys::Outcome outcome = RecorderKeys::read(key->key(), key->modifiers(), mac, characters);
    commands_->recordShortcutKey(outcome.escape, outcome.combination);
    return true;
}
