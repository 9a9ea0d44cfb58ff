#pragma once
// The accessibility bus as a window shows it: the newest answer and why the last "Turn on"
// failed. Only the newest of overlapping questions counts, and `changed` hears of every
// move, with the state before it.

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "desktop/AccessibilityBus.h"

class QAbstractButton;

class BusReading : public QObject {
  public:
    using State = AccessibilityBus::State;
    using Changed = std::function<void(std::optional<State> before)>;
    BusReading(AccessibilityBus& bus, Changed changed, QObject* parent);

    // None before the first answer.
    const std::optional<State>& state() const { return state_; }
    const std::optional<QString>& failure() const { return failure_; }
    // A question is still out.
    bool asking() const { return pending_ > 0; }

    // Asks the bus; done when its answer is taken.
    QCoro::Task<> read();
    // Turns the bus on (the button is off meanwhile), keeps why it failed, and reads again.
    QCoro::Task<Outcome> turnOn(QAbstractButton* button = nullptr);

  private:
    AccessibilityBus& bus_;
    Changed changed_;
    std::optional<State> state_;
    std::optional<QString> failure_;
    int reads_ = 0;   // questions asked; only the newest answer counts
    int pending_ = 0; // questions not answered yet
};
