/*
 * Starts the key tap on demand and passes each press to the model's bar.
 */
#include "bar/SelectionRoads.h"

#include <QPointer>

#include "desktop/Accessibility.h"
#include "model/BriselModel.h"

SelectionRoads::SelectionRoads(BriselModel& model) : model_(model) {}

SelectionRoads::~SelectionRoads() = default;

void SelectionRoads::startKeyTap() {
    if (keyTap_ || !model_.services().accessibility->trusted()) return;
    // Guarded, so a press arriving after the model is destroyed returns false.
    const QPointer<BriselModel> model(&model_);
    keyTap_ = model_.services().keyTaps->start(
        [model](const KeyTap::Press& press) { return model && model->bar().handleKey(press); });
}
