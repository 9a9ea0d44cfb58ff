#pragma once
// Panel system for headless tests: animations on or off at will, focus hand-overs counted.

#include "desktop/Panels.h"

#include <optional>

class FakePanels : public PanelSystem {
  public:
    bool animates() override { return animate; }
    bool composites() override { return composite.value_or(animate); }
    void rememberFocus(QWidget*) override { ++remembered; }
    void restoreFocus(QWidget*) override { ++restored; }
    void panelCreated(uintptr_t) override { ++panels; }
    void panelDestroyed(uintptr_t) override { --panels; }

    bool animate = false;
    // Unset: a compositor exactly when animations show.
    std::optional<bool> composite;
    int remembered = 0;
    int restored = 0;
    int panels = 0;
};
