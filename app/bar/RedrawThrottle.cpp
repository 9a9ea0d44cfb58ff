/*
 * Every redraw goes through drawNow(), called by changed() directly or by the single-shot timer,
 * and it records the time the next interval is measured from.
 */
#include "bar/RedrawThrottle.h"

#include <algorithm>

RedrawThrottle::RedrawThrottle(std::chrono::milliseconds every, std::function<void()> draw)
    : every_(every), draw_(std::move(draw)), now_([] { return std::chrono::steady_clock::now(); }) {
    trailing_.setSingleShot(true);
    trailing_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&trailing_, &QTimer::timeout, [this] { drawNow(); });
}

void RedrawThrottle::changed() {
    if (trailing_.isActive()) return;
    const auto now = now_();
    const auto since = last_ ? now - *last_ : every_;
    if (!last_ || since > every_) {
        drawNow();
        return;
    }
    // Never longer than one interval, whatever the clock says.
    const auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(every_ - since);
    // With an interval of 100 ms and the last draw 30 ms ago, the wait is 70 ms; changes until
    // then are covered by that one draw.
    trailing_.start(std::clamp(rest, std::chrono::milliseconds(0), every_));
}

void RedrawThrottle::reset() {
    trailing_.stop();
    last_.reset();
}

void RedrawThrottle::drawNow() {
    trailing_.stop();
    last_ = now_();
    draw_();
}
