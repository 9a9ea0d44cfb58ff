/*
 * Pastes a text over the selection and offers a toast whose Undo sends a chord back to the same
 * window. replace() notes the front window, paste() waits for the clipboard, and pasted() plays
 * the cue and shows the toast. The work that waits holds a guard from life_, while toasts_ and
 * undoable_ decide whether a click still counts.
 */
#include "bar/Replacer.h"

#include <QPointer>
#include <QRect>

#include "bar/UndoToast.h"
#include "base/Log.h"
#include "desktop/Clipboard.h"
#include "desktop/FloatingPanel.h"
#include "desktop/Keystroke.h"
#include "desktop/Panels.h"
#include "desktop/SoundCue.h"
#include "desktop/Terminals.h"
#include "desktop/Workspace.h"

namespace {

// The window the paste goes to: the front application and its front window.
struct Front {
    std::optional<FrontApp> app;
    std::optional<QRect> frame;
    // The frame counts as well, so moving or resizing the same window also makes the undo check
    // fail.
    bool operator==(const Front&) const = default;
};

Front frontOf(Workspace& workspace) {
    return {workspace.frontApplication(), workspace.frontWindowFrame()};
}

} // namespace

Replacer::Replacer(Context context)
    : c_(context), toastPanel_(std::make_unique<FloatingPanel>(c_.panels)), toastTime_(c_.toastShown) {}

Replacer::~Replacer() = default;

void Replacer::replace(QString text, QPointF at) {
    Workspace& workspace = c_.workspace;
    // Read before the insert is awaited, so a window that comes up meanwhile is not taken for the
    // target.
    const Front front = frontOf(workspace);
    Target target{[&workspace, front] { return frontOf(workspace) == front; },
                  front.app && Terminals::isTerminal(*front.app)};
    paste(std::move(text), at, std::move(target));
}

QCoro::Task<> Replacer::paste(QString text, QPointF at, Target target) {
    // Taken before the suspension: if the replacer is destroyed meanwhile, no member may be
    // touched on resuming.
    const Lifetime::Guard life = life_.guard();
    co_await c_.clipboard.insert(std::move(text));
    if (life) pasted(at, std::move(target));
}

void Replacer::pasted(QPointF at, Target target) {
    c_.cue.done();
    std::function<void()> undo;
    if (!target.terminal)
        undo = [this, inFront = std::move(target.inFront)] {
            if (inFront && !inFront()) {
                c_.log.line(QStringLiteral(
                    "Brisel: undo not sent: the window that took the paste is no longer in front"));
                return;
            }
            c_.keystroke.command(Keystroke::keyZ);
        };
    showUndo(at, std::move(undo));
}

void Replacer::showUndo(QPointF at, std::function<void()> undo) {
    // Numbers the toast: after toast 4 is shown, a late click on toast 3 finds undoable_ at 4 or
    // empty and does nothing.
    const uint64_t toast = ++toasts_;
    undoable_.reset();
    std::function<void()> once;
    if (undo) {
        undoable_ = toast;
        once = [this, life = life_.guard(), toast, undo = std::move(undo)] {
            if (!life) return;
            // A second click, during the fade too, would undo the user's own earlier edit.
            if (undoable_ != toast) return;
            endToast();
            undo();
        };
    }
    toastPanel_->show(new UndoToast(std::move(once), !c_.panels.composites()), at);
    // A toast shown again gets its full time again.
    if (!toastTimer_) {
        toastTimer_ = std::make_unique<QTimer>();
        toastTimer_->setSingleShot(true);
        QObject::connect(toastTimer_.get(), &QTimer::timeout, life_.context(), [this] { endToast(); });
    }
    toastTimer_->start(toastTime_);
}

void Replacer::endToast() {
    undoable_.reset();
    if (toastTimer_) toastTimer_->stop();
    toastPanel_->fadeOut();
}
