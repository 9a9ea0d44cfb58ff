#pragma once
// Replacing the selection: the paste over it, the completion cue and the undo toast with
// its panel. No copy of the replaced text is kept; Undo is the application's own undo of
// the paste, reached by the undo chord, and goes only to the window that took the paste.
// Owned by the bar; main thread only.

#include <QObject>
#include <QPointF>
#include <QString>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "base/Lifetime.h"

class Clipboard;
class FloatingPanel;
class Keystroke;
class Log;
class PanelSystem;
class SoundCue;
class Workspace;

class Replacer {
  public:
    // What replacing uses of the desktop.
    struct Context {
        Clipboard& clipboard;
        Workspace& workspace;
        Keystroke& keystroke;
        SoundCue& cue;
        PanelSystem& panels;
        Log& log;
        // How long a toast stays before it fades.
        std::chrono::milliseconds toastShown;
    };
    // The window a paste went to. The undo chord goes there only while `inFront` still
    // says so (after a switch it would undo something else); a terminal gets none, since
    // its Ctrl+Z would suspend the running program.
    struct Target {
        std::function<bool()> inFront;
        bool terminal = false;
    };

    explicit Replacer(Context context);
    ~Replacer();
    Replacer(const Replacer&) = delete;
    Replacer& operator=(const Replacer&) = delete;

    // Pastes `text` over the selection of the front application (Ctrl+V, the user's
    // clipboard back afterwards), then confirms it above `at` with an undo. The bar is
    // hidden first by the caller, so the source window keeps or gets back the focus.
    void replace(QString text, QPointF at);
    // After a paste that happened: the cue, then the toast above `at`, shown even when a
    // new bar came up meanwhile (it confirms a paste and never touches the bar).
    void pasted(QPointF at, Target target);

    FloatingPanel& toastPanel() const { return *toastPanel_; }
    // The toast time from the next toast on, for tests that change it between toasts.
    void setToastTime(std::chrono::milliseconds shown) { toastTime_ = shown; }

  private:
    QCoro::Task<> paste(QString text, QPointF at, Target target);
    // Shows the toast above `at` for toastTime_; without an undo it only confirms. Its
    // Undo runs `undo` once at most, and not once the toast fades.
    void showUndo(QPointF at, std::function<void()> undo);
    void endToast();

    Context c_;
    // Lives as long as the replacer: what waits checks it.
    Lifetime life_;
    const std::unique_ptr<FloatingPanel> toastPanel_;
    std::unique_ptr<QTimer> toastTimer_;
    std::chrono::milliseconds toastTime_;
    uint64_t toasts_ = 0;
    // The toast whose Undo is still unused.
    std::optional<uint64_t> undoable_;
};
