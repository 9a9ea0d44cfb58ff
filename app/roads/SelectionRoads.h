#pragma once
// The roads by which a selection reaches the bar: the mouse (down point, the probe read at
// mouse-down, the marks a drag is compared with), the keyboard (the key tap, the settle
// check and what was typed) and the show-bar hot key, with the Accessibility trust poll
// that waits for them. Made and owned by shell/App; main thread only.
//
// They reach the bar only through bar/RoadsBar.h, and hand each key the bar lets through
// to the snippets.

#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

#include "base/Lifetime.h"
#include "desktop/Accessibility.h"
#include "desktop/KeyTap.h"
#include "desktop/MouseMonitor.h"
#include "desktop/Workspace.h"
#include "features/SnippetExpander.h"
#include "roads/SelectionRules.h"

class AccessRequest;
class BriselModel;
class Clipboard;
class Clock;
class FocusWatch;
class KeyTaps;
class LiveState;
class Log;
class MouseMonitors;
class Pointer;
class RoadsBar;

class SelectionRoads {
  public:
    // Every wait of the roads; tests shorten them.
    struct Timings {
        // From a mouse-up to the selection read: the application settles its selection.
        std::chrono::milliseconds mouseUpWait{200};
        // After the last selection key, before the keyboard check reads.
        std::chrono::milliseconds keyboardCheck{450};
        // The hot key's copy waits while its modifiers are held, so many times this long.
        int modifierChecks = 20;
        std::chrono::milliseconds modifierWait{25};
        // How often the trust is asked while Accessibility is off.
        std::chrono::milliseconds trustPoll{1500};
    };
    struct Context {
        // The settings the roads read.
        BriselModel& model;
        // The trust and the pause, read; the trust set when it comes.
        LiveState& live;
        Accessibility& accessibility;
        // Where the roads need Accessibility: the user answers it.
        AccessRequest& accessRequest;
        MouseMonitors& mouse;
        Pointer& pointer;
        KeyTaps& keyTaps;
        Workspace& workspace;
        FocusWatch& focus;
        // The clipboard the copy fallback borrows.
        Clipboard& clipboard;
        Clock& clock;
        Log& log;
        RoadsBar& bar;
        // Typed triggers become their snippets.
        SnippetExpander& snippets;
        Timings timings;
    };
    explicit SelectionRoads(Context context);
    ~SelectionRoads();
    SelectionRoads(const SelectionRoads&) = delete;
    SelectionRoads& operator=(const SelectionRoads&) = delete;

    // Logs the start, installs the three mouse monitors and the key tap, and polls for
    // Accessibility while it is off. A second call changes nothing.
    void start();
    bool started() const { return started_; }
    // Starts the key tap once the process may watch keys; harmless when one runs.
    void startKeyTap();
    // The running key tap, if any.
    const KeyTap* keyTap() const { return keyTap_.get(); }
    KeyTap* keyTap() { return keyTap_.get(); }
    // One accessibility-only read of the selection a pause (Timings::keyboardCheck) after the
    // last selection key.
    void scheduleSelectionCheck();
    // The show-bar hot key: the selection, else (once the modifiers are let go) a copy.
    void showFromShortcut();

    // A key of the user's (not one we sent): a reading begun before it is stale.
    void noteKey();
    // Every key the tap sees: the bar is asked first; a key it does not take notes the
    // key, schedules the keyboard check after a selection key, and goes to the snippets.
    // Whether the key is swallowed.
    bool key(const KeyTap::Press& press);
    SnippetExpander& snippets() { return c_.snippets; }

    // The mouse handlers, as the monitors call them.
    void leftDown();
    void leftUp(int clicks);
    void rightDownOrScroll();

    // The application in front now ("" when none).
    QString frontApp() const;
    bool frontmostIsExcluded() const;
    // The front window is one of ours (the settings window, any of our panels): no road
    // reads it or sends it a copy.
    bool frontIsOurs() const;
    // The front window is a terminal's: by its id, or by what its process holds.
    bool frontIsTerminal() const;

  private:
    using Probe = QCoro::Task<std::pair<std::optional<QString>, std::optional<QString>>>;
    Probe probe(QPoint at);
    QCoro::Task<> read(SelectionRules::Gesture gesture, std::optional<Probe> probe, PrimaryUse primary);
    QCoro::Task<> checkKeyboardSelection();
    QCoro::Task<> runShowFromShortcut();
    // Checked right before the copy chord goes out: the window in front is still `window`,
    // and no terminal.
    std::function<bool()> copyTarget(std::optional<uint64_t> window) const;
    void watchTrust();
    void listen();
    // Shows the text unless a newer gesture came or the front application changed.
    void showIfCurrent(const SelectionRules::Gesture& g, const QString& text, QPointF at,
                       std::optional<QRect> bounds);

    Context c_;
    std::vector<std::unique_ptr<MouseMonitor>> monitors_;
    std::unique_ptr<KeyTap> keyTap_;
    std::unique_ptr<QTimer> trustTimer_;
    bool started_ = false;

    // At mouse-down: where, the probe of the selection and the role under the pointer
    // (read while the drag goes on), the frame of the window then under the pointer, the
    // drag mark and the server time of the press.
    QPointF downAt_;
    std::optional<Probe> downProbe_;
    std::optional<WindowFrame> windowAtDown_;
    uint64_t dragCountAtDown_ = 0;
    std::optional<uint32_t> pressTimeAtDown_;
    // Counts mouse-downs and keys: a reading shows only if none came after its gesture.
    uint64_t serial_ = 0;
    // Reads the selection again once a keyboard selection has settled.
    std::unique_ptr<QTimer> selectionCheck_;
    // Ends first: nothing that runs later reaches a half-destroyed owner.
    Lifetime life_;
};
