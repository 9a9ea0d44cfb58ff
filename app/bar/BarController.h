#pragma once
// The bar as a whole: the only builder of its state (show), its drawing into the bar
// panel (render), hiding it, the main row's order, the key focus and the sub-panels;
// its floating panel; and the keys taken from the focused window while the bar is up. The jobs behind it are
// parts it owns: replacing the selection with its undo toast (Replacer), the actions' handlers (BarActions)
// and the AI runs (AiRuns); they and the view see it only as a BarSurface and are called directly, never
// through it. Made and owned by shell/App; main thread only.

#include <QMetaObject>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QTimer>
#include <QUuid>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "actions/Action.h"
#include "bar/AiRuns.h"
#include "bar/BarActions.h"
#include "bar/BarSurface.h"
#include "bar/RoadsBar.h"
#include "base/Lifetime.h"
#include "claude/BarNotes.h"
#include "desktop/FloatingPanel.h"
#include "desktop/KeyTap.h"
#include "model/BarState.h"
#include "text/Instant.h"

class BarClips;
class BarView;
class BriselModel;
class ClaudeService;
class Clipboard;
class Clock;
class FocusWatch;
class Keystroke;
class Log;
class Notifier;
class Opener;
class PanelSystem;
class Pasteboard;
class Pointer;
class Replacer;
class Secrets;
class SessionStarter;
class SettingsStore;
class SoundCue;
class SpellChecker;
class TaskList;
class TextCapture;
class Web;
class Workspace;
namespace Language {
class Recognizer;
}

class BarController : public BarSurface, public BarNotes, public RoadsBar {
  public:
    // Every wait of the bar; tests shorten them.
    struct Timings {
        // Streamed AI text is drawn at most this often.
        std::chrono::milliseconds streamRedraw{80};
        // How long the undo toast stays before it fades.
        std::chrono::milliseconds toastShown{5000};
    };
    // What the bar and its parts use: the desktop's services, the model for the settings
    // read, the uses counted and the sessions and clips it holds, Claude Code's sessions,
    // Claude, what a new bar reads its text with, the clipboard history and the screen capture.
    struct Context {
        Clock& clock;
        Log& log;
        Keystroke& keystroke;
        Pasteboard& pasteboard;
        SoundCue& cue;
        Workspace& workspace;
        Opener& opener;
        Notifier& notifier;
        Web& web;
        TaskList& tasks;
        Secrets& secrets;
        SettingsStore& settings;
        BriselModel& model;
        SessionStarter& sessions;
        Clipboard& clipboard;
        PanelSystem& panels;
        Pointer& pointer;
        FocusWatch& focus;
        ClaudeService& claude;
        // What a new bar reads its text with.
        SpellChecker& spelling;
        const Language::Recognizer& recognizer;
        std::vector<std::string> readerLanguages;
        BarClips& clips;
        TextCapture& capture;
        Timings timings;
    };

    explicit BarController(Context context);
    ~BarController();
    BarController(const BarController&) = delete;
    BarController& operator=(const BarController&) = delete;

    // The start value of lastRender: long past, yet now - lastRender still fits (from
    // Instant::min() it overflows).
    static inline const Instant distantPast = Instants::fromUnixSeconds(-62135596800.0);

    // What the parts use (BarSurface).
    const std::optional<BarState>& state() const override { return state_; }
    BarState* shown() override { return state_ ? &*state_ : nullptr; }
    uint64_t generation() const override { return generation_; }
    const std::optional<QUuid>& aiRequest() const override { return aiRequest_; }
    void setAIRequest(std::optional<QUuid> request) override { aiRequest_ = request; }
    QPointF anchor() const override { return anchor_; }
    void showResults(std::vector<ResultRow> rows, std::optional<QString> note) override;
    void setNote(const QString& note) override;
    void markAdded(const QString& row, uint64_t generation) override;
    void edit(const std::function<void(BarState&)>& change) override;
    void toggle(BarState::Sub sub) override;
    void toggleSessions() override;
    void render() override;
    // Hides the bar first: the source window keeps or gets back the focus.
    void replace(const QString& text) override;
    void hide() override;
    std::vector<Action> barActions(const BarState& state) const override;
    const std::optional<int>& focus() const override { return focus_; }
    // Observable through the model: the pin and the ask field's question.
    bool pinned() const override { return pinned_; }
    void setPinned(bool value) override;
    const QString& askText() const override { return askText_; }
    void setAskText(QString value) override;

    // When the bar was last drawn.
    Instant lastRender() const { return lastRender_; }
    const std::optional<QRectF>& selectionRect() const { return selectionRect_; }
    // Whether the bar's panel is on screen with a state.
    bool visible() const;

    // Fixed for the model's life.
    FloatingPanel& panel() const { return *panel_; }
    FloatingPanel& toastPanel() const;
    BarView& view() const;
    // A view of its own over this bar, as the appearance page's preview draws one.
    std::unique_ptr<BarView> newView() const;
    // The parts: replacing the selection with its undo toast, the actions' handlers (what
    // an action chip runs), and the AI runs, the ask field and custom chains.
    Replacer& replacer() const { return *replacer_; }
    BarActions& actions() const { return *actions_; }
    AiRuns& runs() const { return *runs_; }

    // A new bar for the text, standing above `at` (global coordinates) clear of `bounds`.
    // Drops the previous state whole; what an earlier wait brings still applies when the
    // text is the same.
    void show(const QString& text, QPointF at, std::optional<QRectF> bounds = std::nullopt);
    // The state show() makes for `text` from `appID`, with the stored kind switches, the
    // clock, the time zone and the reader's languages; nothing else is changed.
    BarState newState(const QString& text, std::optional<QString> appID) const;
    // From now on, another application coming to the front hides the bar unless it is pinned.
    void watchApplicationSwitches();

    void moveFocus(int step);
    // Puts the keyboard focus on a control (the main row's positions, as moveFocus counts
    // them) without drawing.
    void setFocus(std::optional<int> position) { focus_ = position; }
    void pressFocused();

    // The capture hot key: the bar out of the way, a region's text read, a bar for it at
    // the pointer.
    void captureScreenText();
    // A key of the key tap's, asked first: whether the bar takes it (then it is swallowed).
    bool handleKey(const KeyTap::Press& press);
    // The key tap the grabs go to, once one runs; given by whoever runs it.
    void setKeyTap(KeyTap* tap) { keyTap_ = tap; }
    // The keys the key tap takes from the focused window for the bar as it is now.
    std::vector<KeyGrab> grabs() const;
    // Sets them on the key tap when they changed since the last time.
    void updateGrabs();

    // What the Claude Code sessions ask of the bar.
    bool barShowing() const override { return state_.has_value(); }
    void noteOnBar(const QString& text) override;
    void hideBar() override { hide(); }

    // What the selection roads ask of the bar.
    bool barOnScreen() const override { return visible(); }
    bool barPinned() const override { return pinned(); }
    void showBar(const QString& text, QPointF at, std::optional<QRectF> bounds) override {
        show(text, at, bounds);
    }
    bool barTakesTyping() const override {
        return state_ && (state_->asking || state_->open == BarState::Sub::clips);
    }
    bool barTakesKey(const KeyTap::Press& press) override { return handleKey(press); }
    void useKeyTap(KeyTap* tap) override { setKeyTap(tap); }

  private:
    // What the key table needs to know of the bar as it is now.
    KeyTap::BarKeys barKeys() const;
    // Within render(), just before the panel is shown.
    bool showing_ = false;

    Context c_;
    // Lives as long as the bar: what waits checks it.
    Lifetime life_;
    const std::unique_ptr<FloatingPanel> panel_;
    // Hosted by the bar panel for the model's life once made (at the first bar), redrawn in place.
    mutable QPointer<BarView> view_;

    std::optional<BarState> state_;
    // Where the bar was asked to appear, and the selection's rectangle when known.
    QPointF anchor_;
    std::optional<QRectF> selectionRect_;
    std::optional<int> focus_;
    std::optional<QUuid> aiRequest_;
    Instant lastRender_ = distantPast;
    bool pinned_ = false;
    QString askText_;
    uint64_t generation_ = 0;
    std::optional<std::vector<KeyGrab>> grabbed_;
    KeyTap* keyTap_ = nullptr;
    QMetaObject::Connection settingWatch_;

    // Replacing the selection and the undo toast after it.
    const std::unique_ptr<Replacer> replacer_;
    // The AI runs, then the actions' handlers, which run AI actions through them.
    const std::unique_ptr<AiRuns> runs_;
    const std::unique_ptr<BarActions> actions_;
};
