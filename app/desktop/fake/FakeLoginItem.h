#pragma once
// A login item in memory; `failure` makes every change fail with it.

#include <optional>

#include "desktop/LoginItem.h"

class FakeLoginItem : public LoginItem {
  public:
    bool enabled() override { return on; }
    Outcome setEnabled(bool value) override {
        if (failure) return *failure;
        on = value;
        return Done{};
    }
    bool on = false;
    std::optional<QString> failure;
};
