// Replacing the selection: the paste over it, the completion cue and the undo toast. No copy
// of the replaced text is kept; Undo is the application's own undo of the paste, reached
// by the undo chord.

#include "bar/BarController.h"

#include <QPointer>
#include <QRect>

#include <qcoro/qcorotask.h>

#include "bar/UndoToast.h"
#include "desktop/Clipboard.h"
#include "desktop/KeyMap.h"
#include "desktop/Keystroke.h"
#include "desktop/Panels.h"
#include "desktop/SoundCue.h"
#include "desktop/Workspace.h"
#include "model/BriselModel.h"
#include "model/Parts.h"

struct BarController::Replacing {
    // The window the paste went to: the front application and its front window.
    struct Target {
        std::optional<FrontApp> app;
        std::optional<QRect> frame;
        bool operator==(const Target&) const = default;
    };

    static Target front(Workspace& workspace) {
        return {workspace.frontApplication(), workspace.frontWindowFrame()};
    }

    static QCoro::Task<> paste(QPointer<BriselModel> model, Parts* parts, QString text, QPointF at,
                               Target target) {
        co_await model->services().clipboard->insert(std::move(text));
        if (!model) co_return;
        model->services().feedback->done();
        // A terminal gets no undo chord (its Ctrl+Z would suspend the running program).
        const bool undoable = !target.app || !KeyMap::isTerminal(target.app->id.toStdString());
        std::function<void()> undo;
        if (undoable)
            undo = [model, target] {
                if (model) Replacing::undo(*model, target);
            };
        parts->bar().showUndo(at, std::move(undo));
    }

    // The chord goes only to the window that took the paste: after a switch it would undo
    // something else.
    static void undo(BriselModel& model, const Target& target) {
        const Services& s = model.services();
        if (front(*s.workspace) != target) {
            s.log->line(QStringLiteral(
                "Brisel: undo not sent: the window that took the paste is no longer in front"));
            return;
        }
        s.keystroke->command(Keystroke::keyZ);
    }
};

void BarController::replace(const QString& given) {
    // A copy first: the text may live in the state that hide() drops.
    const QString text = given;
    const QPointF at = anchor_;
    // The bar never took the focus from the source application, or gives it back now.
    hide();
    Replacing::paste(QPointer<BriselModel>(&model_), &parts_, text, at,
                     Replacing::front(*model_.services().workspace));
}

void BarController::showUndo(QPointF at, std::function<void()> undo) {
    const uint64_t toast = ++toasts_;
    undoable_.reset();
    std::function<void()> once;
    if (undo) {
        undoable_ = toast;
        once = [model = QPointer<BriselModel>(&model_), parts = &parts_, toast, undo = std::move(undo)] {
            if (!model) return;
            BarController& bar = parts->bar();
            // A second click, during the fade too, would undo the user's own earlier edit.
            if (bar.undoable_ != toast) return;
            bar.endToast();
            undo();
        };
    }
    toastPanel_->show(new UndoToast(std::move(once), !model_.services().panels->composites()), at);
    // A toast shown again gets its full time again.
    if (!toastTimer_) {
        toastTimer_ = std::make_unique<QTimer>();
        toastTimer_->setSingleShot(true);
        QObject::connect(toastTimer_.get(), &QTimer::timeout, &model_, [this] { endToast(); });
    }
    toastTimer_->start(toastTime_);
}

void BarController::endToast() {
    undoable_.reset();
    if (toastTimer_) toastTimer_->stop();
    toastPanel_->fadeOut();
}
