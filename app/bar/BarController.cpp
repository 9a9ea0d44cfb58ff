#include "bar/BarController.h"

#include "model/BriselModel.h"

BarController::BarController(BriselModel& model)
    : model_(model), panel_(std::make_unique<FloatingPanel>(*model.services().panels)),
      alertPanel_(std::make_unique<FloatingPanel>(*model.services().panels)),
      toastPanel_(std::make_unique<FloatingPanel>(*model.services().panels)) {}

BarController::~BarController() = default;

void BarController::setPinned(bool value) {
    model_.assign("pinned", pinned_, value);
}

void BarController::setAskText(QString value) {
    model_.assign("askText", askText_, std::move(value));
}

void BarController::showFromShortcut() {
    model_.services().log->line(
        QStringLiteral("Brisel: the show-bar shortcut was pressed; the bar is not built yet."));
}

void BarController::captureScreenText() {
    model_.services().log->line(
        QStringLiteral("Brisel: the capture shortcut was pressed; screen capture is not built yet."));
}

bool BarController::handleKey(const KeyTap::Press&) {
    // The bar's keys come with its show and render; until then every key passes.
    return false;
}
