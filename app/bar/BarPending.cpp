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

// Adding rows to the calendar, the to-dos and the contacts.
void BarController::add(const ResultRow&) {
    notBuilt(QStringLiteral("Adding"));
}

// Sharing.
void BarController::shareWith(int) {
    notBuilt(QStringLiteral("Sharing"));
}

// The clipboard history.
void ClipboardHistory::paste(const Clip&) {
    model_.bar().notBuilt(QStringLiteral("Pasting a clip"));
}

void ClipboardHistory::togglePin(const Clip&) {
    model_.bar().notBuilt(QStringLiteral("Pinning a clip"));
}

void ClipboardHistory::showClipboard() {
    model_.bar().notBuilt(QStringLiteral("The clipboard history"));
}

// Claude Code sessions.
void ClaudeSessions::send(const QString&, const ClaudeSession&) {
    model_.bar().notBuilt(QStringLiteral("Sending to a Claude Code session"));
}

void ClaudeSessions::showSessions() {
    model_.bar().notBuilt(QStringLiteral("The Claude Code sessions panel"));
}
