#include "roads/ShortcutKeys.h"

#include <QPointer>

#include "desktop/HotKey.h"
#include "model/BriselModel.h"

ShortcutKeys::ShortcutKeys(Context context) : c_(std::move(context)) {
    BriselModel& settings = c_.model;
    settingWatch_ =
        QObject::connect(&settings, &BriselModel::settingChanged, &settings, [this](Setting setting) {
            if (setting == Setting::shortcut || setting == Setting::captureShortcut) registerShortcut();
        });
    recordingWatch_ =
        QObject::connect(&settings, &BriselModel::fieldChanged, &settings, [this](BriselModel::Field field) {
            if (field == BriselModel::Field::recordingShortcut) registerShortcut();
        });
    // Live from the moment the settings are in, as the model loaded them.
    registerShortcut();
}

ShortcutKeys::~ShortcutKeys() {
    QObject::disconnect(settingWatch_);
    QObject::disconnect(recordingWatch_);
}

void ShortcutKeys::registerShortcut() {
    hotKey_.reset();
    captureKey_.reset();
    BriselModel& settings = c_.model;
    const bool recording = settings.recordingShortcut();
    if (!recording) {
        // The handlers hop onto the event loop, in the keys' context: a press posted before
        // they went is dropped with them.
        const auto later = [this](std::function<void()> run) {
            return [alive = life_.guard(), context = life_.context(), run] {
                if (alive) QMetaObject::invokeMethod(context, run, Qt::QueuedConnection);
            };
        };
        const Shortcut& shortcut = settings.shortcut();
        const Shortcut& capture = settings.captureShortcut();
        hotKey_ =
            c_.hotKeys.create(uint32_t(shortcut.keyCode), uint32_t(shortcut.modifiers), later(c_.showBar));
        captureKey_ = c_.hotKeys.create(uint32_t(capture.keyCode), uint32_t(capture.modifiers),
                                        later(c_.captureScreenText));
    }
    // Told only when it changes: a reload that registers the same keys again changes nothing.
    if (settings.hasHotKey() != (hotKey_ != nullptr)) settings.setHasHotKey(hotKey_ != nullptr);
    if (settings.hasCaptureKey() != (captureKey_ != nullptr))
        settings.setHasCaptureKey(captureKey_ != nullptr);
}
