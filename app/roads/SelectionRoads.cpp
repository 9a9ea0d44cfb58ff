/*
 * Turns mouse gestures, selection keys and the show-bar hot key into a bar shown over the selected
 * text. Handlers note what they need at once and start coroutines that read the selection through
 * accessibility, with a clipboard copy as the fallback for the mouse and the hot key. The
 * decisions are left to SelectionRules; this code gathers the inputs and carries out the answers.
 * Every co_await lets other events run, so each coroutine checks its lifetime guard before it
 * touches members again. The mouse road also compares serial_, which mouse-downs and user keys
 * raise, to drop outdated readings.
 */
#include "roads/SelectionRoads.h"

#include <QCoreApplication>
#include <QPointer>

#include <cmath>

#include <qcoro/qcorotimer.h>

#include "bar/RoadsBar.h"
#include "base/Log.h"
#include "base/Version.h"
#include "desktop/AccessRequest.h"
#include "desktop/Accessibility.h"
#include "desktop/Clipboard.h"
#include "desktop/FocusWatch.h"
#include "desktop/Pointer.h"
#include "desktop/Terminals.h"
#include "desktop/Workspace.h"
#include "model/BriselModel.h"
#include "model/LiveState.h"

SelectionRoads::SelectionRoads(Context context) : c_(context) {
    // While the bar's ask field or clipboard panel takes the typing, no snippet is watched.
    RoadsBar* bar = &c_.bar;
    // The lambda holds a pointer to the bar and not to this object, so the bar must exist for as
    // long as the callback is installed.
    c_.snippets.setTypingElsewhere([bar] { return bar->barTakesTyping(); });
}

// The bar holds a raw pointer to the tap that keyTap_ owns. Members are destroyed after this body,
// so the pointer has to be withdrawn here, before the tap goes.
SelectionRoads::~SelectionRoads() {
    c_.snippets.setTypingElsewhere(nullptr);
    c_.bar.useKeyTap(nullptr);
}

void SelectionRoads::start() {
    // The monitors, the tap and the poll live as long as the roads: a second start would
    // report every press twice.
    if (started_) return;
    started_ = true;
    Accessibility& access = c_.accessibility;
    const bool trusted = access.trusted();
    if (!trusted) {
        // A new user's first-run window asks at its permission step instead.
        if (c_.model.onboarded()) c_.accessRequest.ask();
        watchTrust();
    }
    c_.log.line(RoadLog::started(trusted, Version::current(), QCoreApplication::applicationPid()));
    const Lifetime::Guard alive = life_.guard();
    // Text typed in one application must not count towards a trigger in the next, so a change of
    // the front application drops it.
    c_.focus.onFrontChange([alive, this] {
        if (alive) snippets().forget();
    });
    listen();
    // Without trust this returns at once, and the timer from watchTrust calls it again when trust
    // comes.
    startKeyTap();
}

// Asks at a fixed interval until the first yes, then stops the timer and starts the tap that
// start() could not. Each tick passes the answer on to the live state, a no included.
void SelectionRoads::watchTrust() {
    trustTimer_ = std::make_unique<QTimer>();
    trustTimer_->setInterval(c_.timings.trustPoll);
    const Lifetime::Guard alive = life_.guard();
    QObject::connect(trustTimer_.get(), &QTimer::timeout, life_.context(), [this, alive] {
        if (!alive) return;
        const bool now = c_.accessibility.trusted();
        c_.live.setTrusted(now);
        if (!now) return;
        trustTimer_->stop();
        startKeyTap();
        c_.log.line(RoadLog::line(RoadLog::turnedOn));
    });
    trustTimer_->start();
}

void SelectionRoads::listen() {
    MouseMonitors& mouse = c_.mouse;
    const Lifetime::Guard alive = life_.guard();
    // Wraps each handler in the lifetime check. The handler is captured by value because the
    // monitor calls it long after this function has returned.
    const auto add = [&](MouseEvents events, std::function<void(SelectionRoads&, int)> run) {
        auto monitor = mouse.add(events, [alive, this, run](MouseEvent, int clicks) {
            if (alive) run(*this, clicks);
        });
        // A monitor that could not be made is left out, and the others are still installed.
        if (monitor) monitors_.push_back(std::move(monitor));
    };
    add(MouseEvent::leftDown, [](SelectionRoads& r, int) { r.leftDown(); });
    add(MouseEvent::leftUp, [](SelectionRoads& r, int clicks) { r.leftUp(clicks); });
    add(MouseEvent::rightDown | MouseEvent::scrollWheel,
        [](SelectionRoads& r, int) { r.rightDownOrScroll(); });
}

// Does nothing when a tap exists or trust is absent, so both start() and the trust timer may call
// it.
void SelectionRoads::startKeyTap() {
    if (keyTap_ || !c_.accessibility.trusted()) return;
    const Lifetime::Guard alive = life_.guard();
    // The result tells the tap whether to swallow the key. Once this object's lifetime has ended
    // it is false, and the key goes on to its application.
    keyTap_ = c_.keyTaps.start([alive, this](const KeyTap::Press& press) { return alive && key(press); });
    c_.bar.useKeyTap(keyTap_.get());
}

bool SelectionRoads::key(const KeyTap::Press& press) {
    // Keys this program sent leave before noteKey: counting them would raise serial_ and make the
    // reading that sent them look stale.
    if (press.isOurs) return false;
    // A key the bar takes does not raise serial_, schedules no check and does not reach the
    // snippets.
    if (c_.bar.barTakesKey(press)) return true;
    // A key the bar lets through: readings under way are stale, it may have moved the
    // selection, and it may end a snippet's trigger.
    noteKey();
    if (SelectionRules::passThrough(press) == SelectionRules::KeyRoute::scheduleCheck)
        scheduleSelectionCheck();
    c_.snippets.track(press);
    return false;
}

QString SelectionRoads::frontApp() const {
    const auto front = c_.workspace.frontApplication();
    return front ? front->id : QString();
}

bool SelectionRoads::frontIsTerminal() const {
    const auto front = c_.workspace.frontApplication();
    return front && Terminals::isTerminal(*front);
}

// Builds a check that runs later, when the copy is about to be sent, and so asks for the front
// window afresh. With no known window it refuses, because nothing could show that the focus stayed
// put.
std::function<bool()> SelectionRoads::copyTarget(std::optional<uint64_t> window) const {
    const Lifetime::Guard alive = life_.guard();
    return [alive, this, window] {
        if (!alive || !window) return false;
        // The borrow may have waited on a slow clipboard owner: the focus may be elsewhere now.
        return c_.accessibility.frontWindow() == window && !frontIsTerminal();
    };
}

bool SelectionRoads::frontIsOurs() const {
    const auto front = c_.workspace.frontApplication();
    // A process id identifies a process only on its own machine, so the number is compared just
    // for a local application.
    return front && front->local && front->pid == QCoreApplication::applicationPid();
}

bool SelectionRoads::frontmostIsExcluded() const {
    const QString app = frontApp();
    // An application without an id cannot be matched against the list and counts as not excluded.
    return !app.isEmpty() && c_.model.excludedApps().contains(app);
}

void SelectionRoads::rightDownOrScroll() {
    if (!c_.bar.barPinned()) c_.bar.hideBar();
}

// Takes the snapshot that leftUp compares with the state at release. Raising serial_ makes a mouse
// reading still under way fail its last check in showIfCurrent.
void SelectionRoads::leftDown() {
    c_.snippets.forget();
    ++serial_;
    downAt_ = c_.pointer.location();
    if (!c_.bar.barPinned()) c_.bar.hideBar();
    // The window under the pointer, not the front one: under click-to-focus this click
    // may be what brings it to the front.
    windowAtDown_ = c_.workspace.windowAt(downAt_.toPoint());
    dragCountAtDown_ = c_.workspace.dragMark();
    pressTimeAtDown_ = c_.mouse.leftDownTime();
    // A previous probe is dropped, not awaited.
    downProbe_.reset();
    // The probe is skipped when automatic mode, trust or a pause would make the gate at mouse-up
    // refuse the gesture anyway.
    if (SelectionRules::probesAtDown(c_.model.automatic(), c_.live.trusted(), c_.live.pausedUntil(),
                                     c_.clock.now()))
        downProbe_.emplace(probe(downAt_.toPoint()));
}

// QCoro tasks start when called, so the first read is under way while the button is still down.
// The result waits in the task until read() collects it.
SelectionRoads::Probe SelectionRoads::probe(QPoint at) {
    Accessibility& access = c_.accessibility;
    // Reads the selection before the drag changes it, then the role under the pointer.
    auto text = co_await access.selectedText();
    auto role = co_await access.role(at);
    co_return std::pair{std::move(text), std::move(role)};
}

// Fills in the gate's inputs, and only when the gate says go records the gesture and starts the
// reading. The application, window and serial are fixed here, before any wait, so that later steps
// can tell whether they changed.
void SelectionRoads::leftUp(int clicks) {
    SelectionRules::MouseUp up;
    up.automatic = c_.model.automatic();
    up.pausedUntil = c_.live.pausedUntil();
    up.now = c_.clock.now();
    up.downAt = downAt_;
    up.upAt = c_.pointer.location();
    up.clicks = clicks;
    up.excluded = frontmostIsExcluded();
    up.ours = frontIsOurs();
    up.dragMarkAtDown = dragCountAtDown_;
    up.dragMarkNow = c_.workspace.dragMark();
    // Follows the window seen at mouse-down, whichever is in front now. Without one both frames
    // stay empty and the gate makes no comparison.
    if (windowAtDown_) {
        up.windowAtDown = windowAtDown_->frame;
        up.windowNow = c_.workspace.frameOf(windowAtDown_->window);
    }
    up.trusted = c_.live.trusted();
    c_.log.debug(RoadLog::mouseUp(
        clicks, std::hypot(up.upAt.x() - up.downAt.x(), up.upAt.y() - up.downAt.y()), frontApp()));
    const SelectionRules::Verdict verdict = SelectionRules::mouseUpGate(up);
    if (verdict.log) c_.log.debug(*verdict.log);
    if (verdict.gate != SelectionRules::Gate::go) return;

    SelectionRules::Gesture g;
    g.clicks = clicks;
    g.at = up.upAt;
    g.app = frontApp();
    g.serial = serial_;
    g.ignoreCodeWords = c_.model.ignoreCodeWords();
    g.terminal = frontIsTerminal();
    g.window = c_.accessibility.frontWindow();
    std::optional<Probe> taken;
    if (downProbe_) {
        // Moving the probe out hands it to this reading alone. The next mouse-down resets
        // downProbe_ and would otherwise drop a probe that is still awaited.
        taken.emplace(std::move(*downProbe_));
        downProbe_.reset();
    }
    // PRIMARY counts only when its owner took it during this gesture.
    const PrimaryUse primary = pressTimeAtDown_ ? PrimaryUse::takenSince(*pressTimeAtDown_) : PrimaryUse{};
    // The task is not awaited: the coroutine runs on by itself after the handler returns, which is
    // why its parameters are taken by value.
    read(std::move(g), std::move(taken), primary);
}

// Runs in a fixed order: the probe's result, the settling wait, the selection, then either the
// bounds or a copy. Any step may end it, and SelectionRules says which way it goes.
QCoro::Task<> SelectionRoads::read(SelectionRules::Gesture g, std::optional<Probe> probe,
                                   PrimaryUse primary) {
    using Next = SelectionRules::Step::Next;
    const Lifetime::Guard alive = life_.guard();
    Log& log = c_.log;
    // Logs the step's line even when the reading goes on, as with the line that announces a copy.
    const auto stopped = [&](const SelectionRules::Step& step) {
        if (step.log) log.debug(*step.log);
        return step.next == Next::stop;
    };
    // The probe is collected before the wait begins, so the full wait, 200 ms by default, still
    // follows a slow probe.
    if (probe) {
        auto [text, role] = co_await std::move(*probe);
        if (!alive) co_return;
        g.probeText = std::move(text);
        g.probeRole = std::move(role);
    }
    co_await QCoro::sleepFor(c_.timings.mouseUpWait);
    if (!alive) co_return;
    Accessibility& access = c_.accessibility;
    Pointer& pointer = c_.pointer;
    if (stopped(SelectionRules::afterWait(g, pointer.anyButtonPressed()))) co_return;

    const std::optional<QString> text = co_await access.selectedText(primary);
    if (!alive) co_return;
    log.debug(RoadLog::gave(RoadLog::reader(primary), text));
    const SelectionRules::Step step = SelectionRules::withSelection(g, text, Accessibility::nonTextRoles());
    if (stopped(step)) co_return;
    // Bounds are asked for only once the text is accepted, and go with text that accessibility
    // gave.
    if (step.next == Next::show) {
        const std::optional<QRect> bounds = co_await access.selectionBounds();
        if (!alive) co_return;
        showIfCurrent(g, *step.text, g.at, SelectionRules::acceptedBounds(bounds, access.frontWindowFrame()));
        co_return;
    }
    // The window is the one recorded at mouse-up, so a change of focus during the waits above
    // prevents the copy.
    const std::optional<QString> copied = co_await c_.clipboard.copySelection(copyTarget(g.window));
    if (!alive) co_return;
    if (copied) log.debug(RoadLog::gave(RoadLog::copy, copied));
    const SelectionRules::Step after =
        SelectionRules::withCopy(g, copied, pointer.anyButtonPressed(), c_.bar.barShowing());
    if (stopped(after)) co_return;
    // Copied text comes without a position, so only the mouse-up point places the bar.
    showIfCurrent(g, *after.text, g.at, std::nullopt);
}

// The last gate of the mouse road, asked after all waits with the serial and front application of
// this moment.
void SelectionRoads::showIfCurrent(const SelectionRules::Gesture& g, const QString& text, QPointF at,
                                   std::optional<QRect> bounds) {
    const SelectionRules::Step last = SelectionRules::beforeShow(g, serial_, frontApp());
    if (last.log) c_.log.debug(*last.log);
    if (last.next == SelectionRules::Step::Next::stop) return;
    c_.bar.showBar(text, at, bounds ? std::optional<QRectF>(QRectF(*bounds)) : std::nullopt);
}

void SelectionRoads::noteKey() {
    ++serial_;
}

// The timer is made on first use and then reused. With the default 450 ms, keys at 0 and 300 ms
// lead to one check at about 750 ms.
void SelectionRoads::scheduleSelectionCheck() {
    if (!selectionCheck_) {
        selectionCheck_ = std::make_unique<QTimer>();
        selectionCheck_->setSingleShot(true);
        selectionCheck_->setInterval(c_.timings.keyboardCheck);
        const Lifetime::Guard alive = life_.guard();
        QObject::connect(selectionCheck_.get(), &QTimer::timeout, life_.context(), [this, alive] {
            if (alive) checkKeyboardSelection();
        });
    }
    // A newer key pushes the pending check back.
    selectionCheck_->start();
}

// Settings, pause and front application are read when the timer fires, not when the key was
// pressed. This road reads through accessibility only and has no copy fallback.
QCoro::Task<> SelectionRoads::checkKeyboardSelection() {
    const Lifetime::Guard alive = life_.guard();
    SelectionRules::KeyboardCheck check;
    check.automatic = c_.model.automatic();
    check.keyboardSelections = c_.model.keyboardSelections();
    check.pausedUntil = c_.live.pausedUntil();
    check.now = c_.clock.now();
    check.barVisible = c_.bar.barOnScreen();
    check.excluded = frontmostIsExcluded();
    check.ours = frontIsOurs();
    Log& log = c_.log;
    log.debug(RoadLog::line(RoadLog::keyboardCheck));
    if (const auto stop = SelectionRules::keyboardCheckStop(check)) {
        log.debug(*stop);
        co_return;
    }
    const std::optional<QString> text = co_await c_.accessibility.selectedText();
    if (!alive) co_return;
    log.debug(RoadLog::gave(RoadLog::reader({}), text));
    if (!SelectionRules::keyboardTextCounts(text)) {
        log.debug(RoadLog::line(RoadLog::tooShort));
        co_return;
    }
    // The mouse or the hot key may have opened a bar during the read, so this is asked again after
    // each wait to keep that bar from being replaced.
    if (c_.bar.barOnScreen()) co_return;
    const std::optional<QRect> bounds = co_await c_.accessibility.selectionBounds();
    if (!alive || c_.bar.barOnScreen()) co_return;
    const std::optional<QRect> accepted =
        SelectionRules::acceptedBounds(bounds, c_.accessibility.frontWindowFrame());
    // Without accepted bounds the bar goes to the pointer as it is now.
    const QPointF anchor = SelectionRules::keyboardAnchor(accepted, c_.pointer.location());
    c_.bar.showBar(*text, anchor, accepted ? std::optional<QRectF>(QRectF(*accepted)) : std::nullopt);
}

void SelectionRoads::showFromShortcut() {
    runShowFromShortcut();
}

// The user asked for the bar, so neither automatic mode, nor a pause, nor serial_ is consulted. An
// excluded application, our own windows and missing trust still end it.
QCoro::Task<> SelectionRoads::runShowFromShortcut() {
    const Lifetime::Guard alive = life_.guard();
    Log& log = c_.log;
    log.debug(RoadLog::line(RoadLog::hotKey));
    if (frontIsOurs()) {
        log.debug(RoadLog::line(RoadLog::ours));
        co_return;
    }
    // Exclusion is judged before trust, so the hot key in an excluded application never raises the
    // permission request.
    switch (SelectionRules::hotKeyStart(frontmostIsExcluded(), c_.accessibility.trusted())) {
    case SelectionRules::HotKeyStep::stop:
        log.debug(RoadLog::line(RoadLog::excluded));
        co_return;
    case SelectionRules::HotKeyStep::askTrust:
        log.debug(RoadLog::line(RoadLog::untrusted));
        c_.accessRequest.ask();
        co_return;
    case SelectionRules::HotKeyStep::read:
        break;
    }
    // Pointer and window are taken before the first wait: the bar opens where the hot key was
    // pressed, and a copy may go only to the window that was in front then.
    const QPointF at = c_.pointer.location();
    const std::optional<uint64_t> window = c_.accessibility.frontWindow();
    // The X11 primary selection counts whenever it was made, but only when the window in
    // front made it: another program's old selection is not what the user is asking about.
    const std::optional<QString> text = co_await c_.accessibility.selectedText(PrimaryUse::ownedByFront());
    if (!alive) co_return;
    log.debug(RoadLog::gave(RoadLog::reader(PrimaryUse::ownedByFront()), text));
    if (text) {
        const std::optional<QRect> bounds = co_await c_.accessibility.selectionBounds();
        if (!alive) co_return;
        const auto accepted = SelectionRules::acceptedBounds(bounds, c_.accessibility.frontWindowFrame());
        c_.bar.showBar(*text, at, accepted ? std::optional<QRectF>(QRectF(*accepted)) : std::nullopt);
        co_return;
    }
    // The copy chord must not be pressed together with the hot key's own modifiers.
    for (int i = 0; i < c_.timings.modifierChecks && SelectionRules::modifiersHeld(c_.pointer.modifiers());
         ++i) {
        // By default at most 20 rounds of 25 ms, so the loop ends after about 500 ms even if a
        // modifier is still down.
        co_await QCoro::sleepFor(c_.timings.modifierWait);
        if (!alive) co_return;
    }
    // A terminal's selection is in PRIMARY, which the read above took already.
    if (frontIsTerminal()) {
        log.debug(RoadLog::nothingInTerminal(frontApp()));
        co_return;
    }
    log.debug(RoadLog::line(RoadLog::copying));
    // The terminal and window checks run once more inside copyTarget, since taking over the
    // clipboard may itself need time.
    const std::optional<QString> copied = co_await c_.clipboard.copySelection(copyTarget(window));
    if (!alive) co_return;
    if (!copied) {
        log.debug(RoadLog::nothingCopied(frontApp()));
        co_return;
    }
    log.debug(RoadLog::gave(RoadLog::copy, copied));
    c_.bar.showBar(*copied, at, std::nullopt);
}
