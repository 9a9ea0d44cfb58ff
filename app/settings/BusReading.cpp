/*
 * Asks the bus from coroutines and reports back only when the stored state or failure differs from
 * before.
 */
#include "settings/BusReading.h"

#include <QAbstractButton>
#include <QPointer>

BusReading::BusReading(AccessibilityBus& bus, Changed changed, QObject* parent)
    : QObject(parent), bus_(bus), changed_(std::move(changed)) {}

QCoro::Task<> BusReading::read() {
    // This object may be deleted during the wait, so no member is touched afterwards until the
    // pointer has been tested.
    const QPointer<BusReading> self(this);
    const int mine = ++reads_;
    ++pending_;
    const State state = co_await bus_.state();
    if (!self) co_return;
    --pending_;
    // With two reads out, the first has mine at 1 and reads_ at 2, so its answer is dropped.
    if (mine != reads_ || state_ == state) co_return;
    const std::optional<State> before = state_;
    state_ = state;
    changed_(before);
}

QCoro::Task<Outcome> BusReading::turnOn(QAbstractButton* button) {
    const QPointer<BusReading> self(this);
    const QPointer<QAbstractButton> pressed(button);
    if (button) button->setEnabled(false);
    Outcome turned = co_await bus_.turnOn();
    if (!self) co_return turned;
    if (pressed) pressed->setEnabled(true);
    if (const auto failure = failureOf(turned); failure != failure_) {
        failure_ = failure;
        changed_(state_);
    }
    co_await read();
    co_return turned;
}
