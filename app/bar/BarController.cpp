#include "bar/BarController.h"

#include <QPointer>

#include <unicode/timezone.h>

#include "bar/BarRules.h"
#include "bar/BarView.h"
#include "desktop/SpellChecker.h"
#include "desktop/Workspace.h"
#include "model/BriselModel.h"
#include "model/Parts.h"
#include "roads/SelectionRoads.h"
#include "roads/SelectionRules.h"

namespace {

// Stand-ins for a desktop without a recogniser or dictionaries: nothing is foreign, no
// word is misspelt.
class NoRecognizer final : public Language::Recognizer {
  public:
    std::optional<Language::Guess> dominant(std::string_view) const override { return std::nullopt; }
};

class NoSpelling final : public SpellChecker {
  public:
    std::optional<std::string> dictionaryFor(const QString&) override { return std::nullopt; }
    std::optional<Text::Range16> nextMisspelled(const QString&, int32_t, const std::string&) override {
        return std::nullopt;
    }
};

} // namespace

BarController::BarController(BriselModel& model, Parts& parts)
    : model_(model), parts_(parts), panel_(std::make_unique<FloatingPanel>(*model.services().panels)),
      alertPanel_(std::make_unique<FloatingPanel>(*model.services().panels)),
      toastPanel_(std::make_unique<FloatingPanel>(*model.services().panels)) {
    panel_->setAccessibleName(QStringLiteral("Brisel bar"));
    // What the key handler swallows depends on these settings too.
    settingWatch_ = QObject::connect(&model_, &BriselModel::changed, &model_, [this](const char* field) {
        if (qstrcmp(field, "numberKeys") == 0 || qstrcmp(field, "pinned") == 0) updateGrabs();
    });
}

BarController::~BarController() {
    QObject::disconnect(settingWatch_);
}

BarView& BarController::view() const {
    // Made at the first bar: its widgets and the fonts they load are no part of the start,
    // nor of the idle program until a bar is asked for. The panel owns it from here on; it is
    // handed to the panel at the first render.
    if (!view_) {
        view_ = new BarView(model_, parts_);
        view_->setParent(panel_.get());
        view_->hide();
    }
    return *view_;
}

bool BarController::visible() const {
    return state_ && panel_->isVisible();
}

void BarController::setPinned(bool value) {
    model_.assign("pinned", pinned_, value);
}

void BarController::setAskText(QString value) {
    model_.assign("askText", askText_, std::move(value));
}

std::vector<Action> BarController::barActions(const BarState& state) const {
    return BarRules::barActions(state, {model_.appHidden(), model_.appCounts(), model_.learnFavourites()});
}

void BarController::show(const QString& text, QPointF at, std::optional<QRectF> bounds) {
    anchor_ = at;
    selectionRect_ = bounds;
    setAskText(QString());
    focus_.reset();
    setPinned(false);
    // The answer of an earlier selection must not stream into this bar.
    aiRequest_.reset();
    ++generation_;

    std::optional<QString> appID;
    if (auto front = model_.services().workspace->frontApplication(); front && !front->id.isEmpty())
        appID = front->id;
    state_ = newState(text, appID);
    render();
}

BarState BarController::newState(const QString& text, std::optional<QString> appID) const {
    const Services& s = model_.services();
    std::set<std::string> off;
    for (const QString& name : model_.smartOff())
        off.insert(name.toStdString());
    static const NoRecognizer noRecognizer;
    static NoSpelling noSpelling;
    const std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
    return BarRules::newState({text, s.clock->now(), *zone, off, std::move(appID), s.readerLanguages,
                               s.recognizer ? *s.recognizer : noRecognizer,
                               s.spelling ? *s.spelling : noSpelling});
}

void BarController::render() {
    if (!state_) return;
    lastRender_ = model_.services().clock->now();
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
    const QPointer<BriselModel> model(&model_);
    Parts* parts = &parts_;
    model_.services().workspace->onApplicationSwitch([model, parts] {
        if (model && !parts->bar().pinned() && parts->bar().visible()) parts->bar().hide();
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
        perform(*f.action);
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

void BarController::showResults(std::vector<ResultRow> rows, std::optional<QString> note) {
    aiRequest_.reset();
    if (state_) {
        state_->results = std::move(rows);
        state_->note = std::move(note);
    }
    render();
}

void BarController::showFromShortcut() {
    parts_.roads().showFromShortcut();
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
        QTimer::singleShot(0, &model_, [this, action, bar] {
            if (bar == generation_ && state_) perform(action);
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
    if (verdict.swallow) return true;
    parts_.roads().noteKey();
    if (SelectionRules::passThrough(press) == SelectionRules::KeyRoute::scheduleCheck)
        parts_.roads().scheduleSelectionCheck();
    parts_.roads().trackSnippet(press);
    return false;
}

KeyTap::BarKeys BarController::barKeys() const {
    KeyTap::BarKeys keys;
    keys.up = (visible() || (showing_ && state_)) && !pinned_ && !state_->asking &&
              state_->open != BarState::Sub::clips;
    keys.numberKeys = model_.numberKeys();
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
    KeyTap* tap = parts_.roads().keyTap();
    if (!tap) return;
    std::vector<KeyGrab> now = grabs();
    if (grabbed_ && *grabbed_ == now) return;
    tap->setSwallowed(now);
    grabbed_ = std::move(now);
}
