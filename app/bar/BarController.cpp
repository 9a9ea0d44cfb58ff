#include "bar/BarController.h"

#include <QPointer>

#include <qcoro/qcorotask.h>

#include <unicode/timezone.h>

#include "bar/BarActions.h"
#include "bar/BarRules.h"
#include "bar/BarView.h"
#include "bar/Replacer.h"
#include "base/Log.h"
#include "claude/SessionStarter.h"
#include "desktop/Pointer.h"
#include "desktop/SpellChecker.h"
#include "desktop/Workspace.h"
#include "features/BarClips.h"
#include "features/TextCapture.h"
#include "model/BriselModel.h"

BarController::BarController(Context context)
    : c_(std::move(context)), panel_(std::make_unique<FloatingPanel>(c_.panels)),
      replacer_(std::make_unique<Replacer>(Replacer::Context{c_.clipboard, c_.workspace, c_.keystroke, c_.cue,
                                                             c_.panels, c_.log, c_.timings.toastShown})),
      // A suggestion or "Again" of a built-in action runs as its chip does; the actions
      // are made next and live as long as the runs do.
      runs_(std::make_unique<AiRuns>(AiRuns::Context{c_.claude, c_.clock, c_.clipboard, c_.cue, c_.focus,
                                                     c_.model, c_.sessions, c_.log, *replacer_,
                                                     c_.timings.streamRedraw,
                                                     [this](Action action) { actions_->perform(action); }},
                                     *this)),
      actions_(std::make_unique<BarActions>(BarActions::Context{c_.clock, c_.log, c_.keystroke, c_.pasteboard,
                                                                c_.cue, c_.workspace, c_.opener, c_.notifier,
                                                                c_.web, c_.tasks, c_.secrets, c_.settings,
                                                                c_.model, c_.sessions, c_.clips},
                                            *this, *runs_)) {
    panel_->setAccessibleName(QStringLiteral("Brisel bar"));
    // What the key handler swallows depends on these settings too.
    settingWatch_ =
        QObject::connect(&c_.model, &BriselModel::settingChanged, life_.context(), [this](Setting setting) {
            if (setting == Setting::numberKeys) updateGrabs();
        });
}

BarController::~BarController() {
    QObject::disconnect(settingWatch_);
}

FloatingPanel& BarController::toastPanel() const {
    return replacer_->toastPanel();
}

void BarController::replace(const QString& given) {
    // A copy first: the text may live in the state that hide() drops.
    const QString text = given;
    const QPointF at = anchor_;
    // The bar never took the focus from the source application, or gives it back now.
    hide();
    replacer_->replace(text, at);
}

BarView& BarController::view() const {
    // Made at the first bar: its widgets and the fonts they load are no part of the start,
    // nor of the idle program until a bar is asked for. The panel owns it from here on; it is
    // handed to the panel at the first render.
    if (!view_) {
        view_ = newView().release();
        view_->setParent(panel_.get());
        view_->hide();
    }
    return *view_;
}

std::unique_ptr<BarView> BarController::newView() const {
    // Its controls call this bar: a view drawn for a const bar is no less the bar's.
    auto& bar = const_cast<BarController&>(*this);
    return std::make_unique<BarView>(BarView::Context{c_.model, bar, *actions_, *runs_, c_.sessions, c_.clips,
                                                      c_.pasteboard, c_.cue, c_.panels});
}

bool BarController::visible() const {
    return state_ && panel_->isVisible();
}

void BarController::setPinned(bool value) {
    // A pinned bar keeps its keys to itself no more.
    if (c_.model.assign(BriselModel::Field::pinned, pinned_, value)) updateGrabs();
}

void BarController::setAskText(QString value) {
    c_.model.assign(BriselModel::Field::askText, askText_, std::move(value));
}

std::vector<Action> BarController::barActions(const BarState& state) const {
    return BarRules::barActions(state,
                                {c_.model.appHidden(), c_.model.appCounts(), c_.model.learnFavourites()});
}

void BarController::show(const QString& text, QPointF at, std::optional<QRectF> bounds) {
    anchor_ = at;
    selectionRect_ = bounds;
    setAskText(QString());
    focus_.reset();
    setPinned(false);
    // The request in flight stays wanted: re-selecting the same text keeps its answer coming,
    // while a different selection is a new bar that no earlier wait may write into.
    if (!state_ || state_->text != text) ++generation_;

    std::optional<QString> appID;
    if (auto front = c_.workspace.frontApplication(); front && !front->id.isEmpty()) appID = front->id;
    state_ = newState(text, appID);
    // The kind's name only: the log never holds the text.
    const std::string_view kind = state_->kind.name();
    c_.log.debug(QStringLiteral("Brisel: bar shown for a selection of kind ") +
                 QString::fromUtf8(kind.data(), qsizetype(kind.size())));
    render();
}

BarState BarController::newState(const QString& text, std::optional<QString> appID) const {
    std::set<std::string> off;
    for (const QString& name : c_.model.smartOff())
        off.insert(name.toStdString());
    const std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
    return BarRules::newState(
        {text, c_.clock.now(), *zone, off, std::move(appID), c_.readerLanguages, c_.recognizer, c_.spelling});
}

void BarController::render() {
    if (!state_) return;
    lastRender_ = c_.clock.now();
    const bool keyable = state_->asking || state_->open == BarState::Sub::clips;
    if (!keyable && panel_->isKey()) panel_->orderOut();
    panel_->setKeyable(keyable);
    view().draw(*state_);
    // The keys are taken before the bar is on screen, so none typed at once slips through.
    showing_ = true;
    updateGrabs();
    showing_ = false;
    panel_->show(&view(), anchor_, selectionRect_);
    if (keyable && !panel_->isKey()) panel_->makeKey();
    updateGrabs();
}

void BarController::hide() {
    panel_->setKeyable(false);
    if (panel_->isKey())
        panel_->orderOut();
    else
        panel_->fadeOut();
    state_.reset();
    aiRequest_.reset();
    focus_.reset();
    ++generation_;
    setPinned(false);
    updateGrabs();
}

void BarController::watchApplicationSwitches() {
    const Lifetime::Guard life = life_.guard();
    c_.workspace.onApplicationSwitch([this, life] {
        if (life && !pinned() && visible()) hide();
    });
}

void BarController::moveFocus(int step) {
    const int n = state_ ? int(barActions(*state_).size()) : 0;
    focus_ = BarRules::moveFocus(focus_, step, n);
    render();
}

void BarController::pressFocused() {
    if (!state_ || !focus_) return;
    const BarRules::Focused f = BarRules::pressed(barActions(*state_), focus_);
    switch (f.control) {
    case BarRules::Focused::Control::none:
        return;
    case BarRules::Focused::Control::action:
        actions_->perform(*f.action);
        return;
    case BarRules::Focused::Control::ai:
        toggle(BarState::Sub::ai);
        return;
    case BarRules::Focused::Control::more:
        toggle(BarState::Sub::more);
        return;
    }
}

void BarController::toggle(BarState::Sub sub) {
    if (!state_) return;
    BarRules::toggle(*state_, sub);
    render();
}

void BarController::edit(const std::function<void(BarState&)>& change) {
    if (!state_) return;
    change(*state_);
    render();
}

void BarController::noteOnBar(const QString& text) {
    edit([&](BarState& state) { state.note = text; });
}

void BarController::toggleSessions() {
    if (!state_) return;
    if (state_->open == BarState::Sub::sessions) {
        toggle(BarState::Sub::sessions);
        return;
    }
    // Only the sessions whose application still runs are offered.
    c_.sessions.prune();
    const bool none = c_.model.sessions().empty();
    edit([none](BarState& state) {
        state.open = BarState::Sub::sessions;
        state.note = none ? std::optional<QString>(QStringLiteral("No Claude Code sessions are running."))
                          : std::nullopt;
    });
}

void BarController::showResults(std::vector<ResultRow> rows, std::optional<QString> note) {
    aiRequest_.reset();
    if (state_) {
        state_->results = std::move(rows);
        state_->note = std::move(note);
    }
    render();
}

bool BarController::handleKey(const KeyTap::Press& press) {
    using Effect = KeyTap::BarVerdict::Effect;
    if (press.isOurs) return false;
    const KeyTap::BarVerdict verdict = KeyTap::barKey(barKeys(), press);
    switch (verdict.effect) {
    case Effect::pass:
        break;
    case Effect::perform: {
        // The action may count a use and save it: not while the key is held back.
        const std::vector<Action> actions = barActions(*state_);
        const Action action = actions[size_t(verdict.action)];
        const uint64_t bar = generation_;
        QTimer::singleShot(0, life_.context(), [this, action, bar] {
            if (bar == generation_ && state_) actions_->perform(action);
        });
        break;
    }
    case Effect::insert:
        for (const ResultRow& row : state_->results)
            if (row.canInsert && row.kind.is<RowKind::Text>()) {
                replace(row.value);
                break;
            }
        break;
    case Effect::press:
        pressFocused();
        break;
    case Effect::focusBack:
        moveFocus(-1);
        break;
    case Effect::focusOn:
        moveFocus(+1);
        break;
    case Effect::hide:
        hide();
        break;
    }
    return verdict.swallow;
}

KeyTap::BarKeys BarController::barKeys() const {
    KeyTap::BarKeys keys;
    keys.up = (visible() || (showing_ && state_)) && !pinned_ && !state_->asking &&
              state_->open != BarState::Sub::clips;
    keys.numberKeys = c_.model.numberKeys();
    keys.actionCount = state_ ? int(barActions(*state_).size()) : 0;
    keys.hasFocus = focus_.has_value();
    if (state_)
        for (const ResultRow& row : state_->results)
            if (row.canInsert && row.kind.is<RowKind::Text>()) keys.canInsert = true;
    return keys;
}

std::vector<KeyGrab> BarController::grabs() const {
    return KeyTap::grabSet(barKeys());
}

void BarController::updateGrabs() {
    KeyTap* tap = keyTap_;
    if (!tap) return;
    std::vector<KeyGrab> now = grabs();
    if (grabbed_ && *grabbed_ == now) return;
    tap->setSwallowed(now);
    grabbed_ = std::move(now);
}

namespace {

QCoro::Task<> readScreenText(Lifetime::Guard life, BarController* bar, TextCapture& capture,
                             Pointer& pointer) {
    // Out at once, not faded, so that the bar is not in the picture.
    const auto clear = [life, bar] {
        if (!life) return false;
        const bool shown = bar->visible();
        bar->hide();
        bar->panel().orderOut();
        return shown;
    };
    const std::optional<QString> text = co_await capture.capture(clear);
    if (!life || !text) co_return;
    bar->show(*text, QPointF(pointer.location()), std::nullopt);
}

} // namespace

void BarController::captureScreenText() {
    readScreenText(life_.guard(), this, c_.capture, c_.pointer);
}

void BarController::setNote(const QString& note) {
    if (!state_) return;
    state_->note = note;
    render();
}

void BarController::markAdded(const QString& rowId, uint64_t generation) {
    if (!state_ || generation_ != generation) return;
    state_->added.insert(rowId);
}
