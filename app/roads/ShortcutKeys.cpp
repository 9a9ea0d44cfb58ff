#include "roads/ShortcutKeys.h"

#include <QPointer>

#include "bar/BarController.h"
#include "desktop/HotKey.h"
#include "model/BriselModel.h"
#include "model/Parts.h"
#include "roads/SelectionRoads.h"

ShortcutKeys::ShortcutKeys(BriselModel& model, Parts& parts) : model_(model), parts_(parts) {
    settingWatch_ = QObject::connect(&model_, &BriselModel::settingChanged, &model_, [this](Setting setting) {
        if (setting == Setting::shortcut || setting == Setting::captureShortcut) registerShortcut();
    });
    recordingWatch_ =
        QObject::connect(&model_, &BriselModel::fieldChanged, &model_, [this](BriselModel::Field field) {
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
    const bool recording = model_.recordingShortcut();
    if (!recording) {
        const QPointer<BriselModel> model(&model_);
        Parts* parts = &parts_;
        // The handlers hop onto the event loop and do nothing once the application is gone.
        const auto later = [model, parts](void (*run)(Parts&)) {
            return [model, parts, run] {
                QMetaObject::invokeMethod(
                    model.data(),
                    [model, parts, run] {
                        if (model) run(*parts);
                    },
                    Qt::QueuedConnection);
            };
        };
        HotKeys& keys = *model_.services().hotKeys;
        const Shortcut& shortcut = model_.shortcut();
        const Shortcut& capture = model_.captureShortcut();
        hotKey_ = keys.create(uint32_t(shortcut.keyCode), uint32_t(shortcut.modifiers),
                              later([](Parts& p) { p.roads().showFromShortcut(); }));
        captureKey_ = keys.create(uint32_t(capture.keyCode), uint32_t(capture.modifiers),
                                  later([](Parts& p) { p.bar().captureScreenText(); }));
    }
    // Told only when it changes: a reload that registers the same keys again changes nothing.
    if (model_.hasHotKey() != (hotKey_ != nullptr)) model_.setHasHotKey(hotKey_ != nullptr);
    if (model_.hasCaptureKey() != (captureKey_ != nullptr)) model_.setHasCaptureKey(captureKey_ != nullptr);
}
