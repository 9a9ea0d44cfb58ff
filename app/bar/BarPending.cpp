// The operations behind controls whose roads are not built yet: each says so in the bar's
// note, so that no control fails silently. A road that lands takes its function from here.

#include "bar/BarController.h"
#include "claude/ClaudeSessions.h"
#include "features/ClipboardHistory.h"
#include "model/BriselModel.h"

void BarController::notBuilt(const QString& what) {
    model_.services().log->line(QStringLiteral("Brisel: %1 is not built yet.").arg(what));
    if (!state_) return;
    state_->note = QStringLiteral("%1 is not built yet.").arg(what);
    render();
}

// AI in the bar.
void BarController::runAI(Action, const QString&) {
    notBuilt(QStringLiteral("AI in the bar"));
}

// Asking Claude in the bar.
void BarController::submitAsk() {
    notBuilt(QStringLiteral("Asking Claude in the bar"));
}

void BarController::startFollowUp(const ResultRow&) {
    notBuilt(QStringLiteral("Following up"));
}

std::optional<BarController::Suggestion> BarController::suggestion(const BarState&) const {
    return std::nullopt;
}

void BarController::runCustom(const CustomAction&) {
    notBuilt(QStringLiteral("Running your own actions"));
}
