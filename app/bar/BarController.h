#pragma once
// The bar as a whole: the only builder of its state (show), its drawing into the bar
// panel (render), hiding it, the main row's order, the key focus and the sub-panels;
// the three floating panels (the bar, Claude Code's alert card, the undo toast); and the
// keys taken from the focused window while the bar is up. Made and owned by shell/App; main
// thread only.

#include <QMetaObject>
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
#include "desktop/FloatingPanel.h"
#include "desktop/KeyTap.h"
#include "model/BarState.h"
#include "records/CustomAction.h"
#include "text/Instant.h"

class BarView;
class BriselModel;
struct Parts;
class Timers;
namespace Files {
struct Found;
}

class BarController {
  public:
    BarController(BriselModel& model, Parts& parts);
    ~BarController();
    BarController(const BarController&) = delete;
    BarController& operator=(const BarController&) = delete;

    // The start value of lastRender: long past, yet now - lastRender still fits (from
    // Instant::min() it overflows).
    static inline const Instant distantPast = Instants::fromUnixSeconds(-62135596800.0);

    // What the bar shows; none while it is hidden.
    const std::optional<BarState>& state() const { return state_; }
    // When the bar was last drawn.
    Instant lastRender() const { return lastRender_; }
    // Advanced by every show() and hide(): a result that waited checks it is still for
    // the bar it was started for.
    uint64_t generation() const { return generation_; }
    const std::optional<QUuid>& aiRequest() const { return aiRequest_; }
    void setAIRequest(std::optional<QUuid> request) { aiRequest_ = request; }
    const std::optional<int>& focus() const { return focus_; }
    QPointF anchor() const { return anchor_; }
    const std::optional<QRectF>& selectionRect() const { return selectionRect_; }
    // Whether the bar's panel is on screen with a state.
    bool visible() const;

    // Fixed for the model's life.
    FloatingPanel& panel() const { return *panel_; }
    FloatingPanel& alertPanel() const { return *alertPanel_; }
    FloatingPanel& toastPanel() const { return *toastPanel_; }
    BarView& view() const;

    // Observable: a pinned bar stays when the user switches applications.
    bool pinned() const { return pinned_; }
    void setPinned(bool value);
    // Observable: the question typed into the bar's ask field.
    const QString& askText() const { return askText_; }
    void setAskText(QString value);

    // A new bar for the text, standing above `at` (global coordinates) clear of `bounds`.
    // Ends every earlier request and drops the previous state whole.
    void show(const QString& text, QPointF at, std::optional<QRectF> bounds = std::nullopt);
    // The state show() makes for `text` from `appID`, with the stored kind switches, the
    // clock, the time zone and the reader's languages; nothing else is changed.
    BarState newState(const QString& text, std::optional<QString> appID) const;
    void render();
    void hide();
    // From now on, another application coming to the front hides the bar unless it is pinned.
    void watchApplicationSwitches();

    std::vector<Action> barActions(const BarState& state) const;
    void moveFocus(int step);
    // Puts the keyboard focus on a control (the main row's positions, as moveFocus counts
    // them) without drawing.
    void setFocus(std::optional<int> position) { focus_ = position; }
    void pressFocused();
    void toggle(BarState::Sub sub);
    void showResults(std::vector<ResultRow> rows, std::optional<QString> note);
    // What an action chip runs.
    void perform(Action action);

    // What the bar's other controls call.
    // Puts `text` in place of the selection in the front application, then offers undo.
    void replace(const QString& text);
    // Adds an event, to-do or contact row where it belongs; the row then reads "✓ Added".
    void add(const ResultRow& row);
    // A sharing-service chip: `service` is its place in the state's shareServices.
    void shareWith(int service);
    void submitAsk();
    void startFollowUp(const ResultRow& row);
    struct Suggestion {
        QString title;
        QString reason;
        std::function<void()> run;
    };
    std::optional<Suggestion> suggestion(const BarState& state) const;
    void runCustom(const CustomAction& action);
    // The Changes / Clean chip of a long result: flips the state's showDiff, then renders.
    void flipDiff();

    // The operations behind the actions (Dispatch.cpp). An AI action on the text.
    void runAI(Action action, const QString& text);
    // The event as a calendar file opened with the desktop's calendar application; the
    // bar hides afterwards unless `keepBar`. Whether the file was written and opened.
    bool addToCalendar(const QString& title, Instant start, bool allDay, bool keepBar);
    // The to-do to the chosen target; its line becomes the note of the bar it came from.
    void addToDo(const QString& title, std::optional<Instant> due, bool hasTime);
    void startTimer(int64_t seconds);
    void saveNote(const QString& text);
    // Opens the share panel with the services that can take the text, or closes it.
    void showShare(const QString& text);
    // The note of the shown bar, its rows kept; nothing without a bar.
    void setNote(const QString& note);

    // Reached from the hot keys and the key tap.
    void showFromShortcut();
    void captureScreenText();
    bool handleKey(const KeyTap::Press& press);

    // The keys the key tap takes from the focused window for the bar as it is now.
    std::vector<KeyGrab> grabs() const;
    // Sets them on the key tap when they changed since the last time.
    void updateGrabs();
    // Changes the shown state in place and redraws; nothing while the bar is hidden.
    void edit(const std::function<void(BarState&)>& change);

  private:
    // What the key table needs to know of the bar as it is now.
    KeyTap::BarKeys barKeys() const;
    // Within render(), just before the panel is shown.
    bool showing_ = false;

    BriselModel& model_;
    Parts& parts_;
    const std::unique_ptr<FloatingPanel> panel_;
    const std::unique_ptr<FloatingPanel> alertPanel_;
    const std::unique_ptr<FloatingPanel> toastPanel_;
    std::unique_ptr<QTimer> toastTimer_;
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
    QMetaObject::Connection settingWatch_;

    // The undo toast after a replaced selection (Replace.cpp).
  public:
    // How long a toast stays before it fades; tests shorten it.
    void setToastTime(std::chrono::milliseconds shown) { toastTime_ = shown; }

  private:
    struct Replacing;
    // Shows the toast above `at` for toastTime_; without an undo it only confirms. Its
    // Undo runs `undo` once at most, and not once the toast fades.
    void showUndo(QPointF at, std::function<void()> undo);
    void endToast();
    std::chrono::milliseconds toastTime_{5000};
    uint64_t toasts_ = 0;
    // The toast whose Undo is still unused.
    std::optional<uint64_t> undoable_;

    // The AI runs, the ask field and custom chains (AIRuns.cpp, Chains.cpp).
  public:
    // Opens the ask field on the bar, about the selection.
    void startAsking();
    struct Choice {
        QString name;
        std::function<void()> run;
    };
    // The last AI action or custom action chosen, which "Again" offers.
    std::optional<Choice> lastAIChoice() const;
    // Streamed text is drawn at most this often, spaced on a monotonic clock that tests
    // may step themselves.
    static constexpr std::chrono::milliseconds streamRedraw{80};
    using SteadyNow = std::function<std::chrono::steady_clock::time_point()>;
    void setSteadyClock(SteadyNow now);

  private:
    struct AIRun;
    struct Chain;
    struct Streaming;
    // One request for the bar: its answer streams into a row or ends in rows by action.
    void run(std::string task, QString label, QString on, Action action);
    // True, with the AI-off note drawn, when the bar's application is excluded from AI.
    bool aiBlocked();
    void runChain(const CustomAction& action, const QString& on);
    Streaming& streaming();
    std::shared_ptr<Streaming> streaming_;
    // Dispatch.cpp: the timers started from the bar (made at the first) and the steps
    // that wait; each applies its result only to the bar of `generation`.
    std::shared_ptr<Timers> timers_;
    void dispatch(Action action, const BarState& state);
    bool open(const QUrl& url, const QString& fileType = {});
    QCoro::Task<> lookUpCoordinates(QString address, uint64_t generation);
    QCoro::Task<> runToDo(QString title, std::optional<Instant> due, bool hasTime, std::optional<QString> row,
                          uint64_t generation);
    QCoro::Task<> runTimer(int64_t seconds, uint64_t generation);
    QCoro::Task<> runSaveNote(QString text, uint64_t generation);
    QCoro::Task<> runFileAction(Action action, QString path, uint64_t generation);
    void handOver(Action action, const Files::Found& file, const QString& selection);
    // A row's mark "✓ Added", set once its add has succeeded, on its own bar only.
    void markAdded(const QString& row, uint64_t generation);
    bool addContact(const ResultRow& row, const RowKind::Contact& contact);
};
