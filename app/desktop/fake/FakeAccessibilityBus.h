#pragma once
#include <vector>

#include "desktop/AccessibilityBus.h"

// Answers with `current`; turning on succeeds (and sets it on) unless `failure` is set.
class FakeAccessibilityBus : public AccessibilityBus {
  public:
    QCoro::Task<State> state() override {
        ++queries;
        co_return current;
    }
    QCoro::Task<Outcome> turnOn() override {
        ++turnOns;
        if (failure) co_return *failure;
        set(State::on);
        co_return Done{};
    }
    bool switchedOn() const override { return current == State::on; }
    // Switched by anyone: the change notice goes out.
    void set(State state) {
        const bool was = switchedOn();
        current = state;
        if (switchedOn() != was) switched();
    }
    State current = State::off;
    std::optional<QString> failure;
    int queries = 0;
    int turnOns = 0;
};
