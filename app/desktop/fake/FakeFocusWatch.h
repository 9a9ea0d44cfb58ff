#pragma once
// FocusWatch for headless tests: the front window, the password focus and the lock as the
// test sets them; moving the front announces it.

#include "desktop/FocusWatch.h"

#include <vector>

class FakeFocusWatch : public FocusWatch {
  public:
    FocusWindow front() const override { return window; }
    void onFrontChange(std::function<void()> changed) override { handlers.push_back(std::move(changed)); }
    bool passwordFocused() const override { return password; }
    bool screenLocked() const override { return locked; }

    void moveTo(FocusWindow to) {
        window = std::move(to);
        for (const auto& h : handlers)
            h();
    }

    FocusWindow window{1, QStringLiteral("org.example.Editor"), 100, false};
    bool password = false;
    bool locked = false;
    std::vector<std::function<void()>> handlers;
};
