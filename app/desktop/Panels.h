#pragma once
// What a floating panel needs of the window system beyond Qt: whether fades can be seen,
// and handing the keyboard focus back to the window that had it.

#include <QWidget>

#include <cstdint>

class PanelSystem {
  public:
    virtual ~PanelSystem() = default;
    // False without a compositor (window opacity has no effect) or when the user turned
    // animations off; panels then appear and vanish at once.
    virtual bool animates() = 0;
    // Whether clear parts of a panel show what lies below (a compositor draws the screen).
    virtual bool composites() { return animates(); }
    // Called right before a panel takes the keyboard focus.
    virtual void rememberFocus(QWidget* panel) = 0;
    // Called when a panel that held the focus lets it go.
    virtual void restoreFocus(QWidget* panel) = 0;
    // A panel's native window, so that presses on it are not taken for the user's
    // clicks in other applications.
    virtual void panelCreated(uintptr_t windowId) = 0;
    virtual void panelDestroyed(uintptr_t windowId) = 0;
};
