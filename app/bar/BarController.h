#pragma once
// The bar as a whole: the only builder of its state (show), its drawing into the bar
// panel (render), hiding it, the main row's order, the key focus and the sub-panels;
// its floating panel; and the keys taken from the focused window while the bar is up. The jobs behind it are
// parts it owns: replacing the selection with its undo toast (Replacer), the actions' handlers (BarActions)
// and the AI runs (AiRuns). Made and owned by shell/App; main thread only.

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
#include "model/Clip.h"
#include "records/CustomAction.h"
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
    };

    explicit BarController(Context context);
    ~BarController();
    BarController(const BarController&) = delete;
    BarController& operator=(const BarController&) = delete;

    // The start value of lastRender: long past, yet now - lastRender still fits (from
    // Instant::min() it overflows).
    static inline const Instant distantPast = Instants::fromUnixSeconds(-62135596800.0);

    // What the bar shows; none while it is hidden.
    const std::optional<BarState>& state() const override { return state_; }
    // The same, for the bar's parts to change in place before they render; none while hidden.
    BarState* shown() override { return state_ ? &*state_ : nullptr; }
    // When the bar was last drawn.
    Instant lastRender() const { return lastRender_; }
    // Advanced by every hide() and by a show() of another text: a result that waited checks
    // it is still for the bar (the selection) it was started for.
    uint64_t generation() const override { return generation_; }
    const std::optional<QUuid>& aiRequest() const override { return aiRequest_; }
    void setAIRequest(std::optional<QUuid> request) override { aiRequest_ = request; }
    const std::optional<int>& focus() const override { return focus_; }
    QPointF anchor() const override { return anchor_; }
    const std::optional<QRectF>& selectionRect() const { return selectionRect_; }
    // Whether the bar's panel is on screen with a state.
    bool visible() const;

    // Fixed for the model's life.
    FloatingPanel& panel() const { return *panel_; }
    FloatingPanel& toastPanel() const;
    BarView& view() const;
    // A view of its own over this bar, as the appearance page's preview draws one.
    std::unique_ptr<BarView> newView() const;

    // Observable: a pinned bar stays when the user switches applications.
    bool pinned() const override { return pinned_; }
    void setPinned(bool value) override;
    // Observable: the question typed into the bar's ask field.
    const QString& askText() const override { return askText_; }
    void setAskText(QString value) override;

    // A new bar for the text, standing above `at` (global coordinates) clear of `bounds`.
    // Drops the previous state whole; what an earlier wait brings still applies when the
    // text is the same.
    void show(const QString& text, QPointF at, std::optional<QRectF> bounds = std::nullopt);
    // The state show() makes for `text` from `appID`, with the stored kind switches, the
    // clock, the time zone and the reader's languages; nothing else is changed.
    BarState newState(const QString& text, std::optional<QString> appID) const;
    void render() override;
    void hide() override;
    // From now on, another application coming to the front hides the bar unless it is pinned.
    void watchApplicationSwitches();

    std::vector<Action> barActions(const BarState& state) const override;
    void moveFocus(int step);
    // Puts the keyboard focus on a control (the main row's positions, as moveFocus counts
    // them) without drawing.
    void setFocus(std::optional<int> position) { focus_ = position; }
    void pressFocused();
    void toggle(BarState::Sub sub) override;
    // The sessions panel: opened on the bar (with a note when no session runs), or closed
    // when open.
    void toggleSessions() override;
    void showResults(std::vector<ResultRow> rows, std::optional<QString> note) override;
    // What an action chip runs (BarActions::perform).
    void perform(Action action);

    // What the bar's other controls call.
    // Puts `text` in place of the selection in the front application, then offers undo.
    void replace(const QString& text) override;
    // Marks an event, to-do or contact row "✓ Added" and adds it where it belongs; a failed
    // add leaves the mark and says why in the note.
    void add(const ResultRow& row);
    // A sharing-service chip: `service` is its place in the state's shareServices.
    void shareWith(int service);
    void submitAsk();
    void startFollowUp(const ResultRow& row);
    using Suggestion = AiRuns::Suggestion;
    std::optional<Suggestion> suggestion(const BarState& state) const;
    void runCustom(const CustomAction& action);

    // An AI action on the text (AiRuns).
    void runAI(Action action, const QString& text);
    // The operations behind the actions, in the bar's actions (BarActions).
    bool addToCalendar(const QString& title, Instant start, bool allDay, bool keepBar);
    void addToDo(const QString& title, std::optional<Instant> due, bool hasTime);
    void startTimer(int64_t seconds);
    void saveNote(const QString& text);
    void showShare(const QString& text);
    BarActions& actions() const { return *actions_; }
    // The note of the shown bar, its rows kept; nothing without a bar.
    void setNote(const QString& note) override;
    // A row's mark "✓ Added", set as its add starts, on its own bar only.
    void markAdded(const QString& row, uint64_t generation) override;

    // The capture hot key: the bar out of the way, a region's text read, a bar for it at
    // the pointer.
    void captureScreenText();
    // A key of the key tap's, asked first: whether the bar takes it (then it is swallowed).
    bool handleKey(const KeyTap::Press& press);
    // The key tap the grabs go to, once one runs; given by whoever runs it.
    void setKeyTap(KeyTap* tap) { keyTap_ = tap; }

    // The clipboard panel: opened on the bar, or closed when open.
    void showClipboard();
    // A clip in place of the selection (a text as any replacement, undo toast included),
    // or a picture pasted.
    void pasteClip(const Clip& clip);

    // The keys the key tap takes from the focused window for the bar as it is now.
    std::vector<KeyGrab> grabs() const;
    // Sets them on the key tap when they changed since the last time.
    void updateGrabs();
    // Changes the shown state in place and redraws; nothing while the bar is hidden.
    void edit(const std::function<void(BarState&)>& change) override;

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
    // A sub-panel to open once the bar is shown.
    std::optional<QString> openRequest_;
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

  public:
    Replacer& replacer() const { return *replacer_; }
    // How long a toast stays before it fades; tests shorten it.
    void setToastTime(std::chrono::milliseconds shown);

    // The AI runs, the ask field and custom chains (AiRuns).
    AiRuns& runs() const { return *runs_; }
    // Opens the ask field on the bar, about the selection.
    void startAsking();
    // The last AI action or custom action chosen, which "Again" offers.
    std::optional<AiRuns::Choice> lastAIChoice() const;
    static constexpr std::chrono::milliseconds streamRedraw = AiRuns::streamRedraw;
    void setSteadyClock(AiRuns::SteadyNow now);
};
