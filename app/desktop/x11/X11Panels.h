#pragma once
// Panels on X11: fades only under a compositing manager and while the desktop does not ask
// for fewer animations, the keyboard focus handed back to the exact window that had it, and
// our panel windows told to the mouse monitor.

#include "desktop/Panels.h"
#include "desktop/x11/X11Ewmh.h"

#include <QElapsedTimer>
#include <QObject>

#include <map>
#include <memory>
#include <optional>
#include <set>

class MouseMonitors;

class X11Panels : public PanelSystem {
  public:
    // The monitor may be null (no global mouse events); it must outlive the panels.
    explicit X11Panels(MouseMonitors* monitors);
    ~X11Panels() override;

    bool animates() override;
    bool composites() override;
    void rememberFocus(QWidget* panel) override;
    void restoreFocus(QWidget* panel) override;
    void panelCreated(uintptr_t windowId) override;
    void panelDestroyed(uintptr_t windowId) override;

    // Whether the desktop asks for fewer animations, as last heard from the settings portal
    // (asked in the background, again when the answer is a second old).
    bool motionReduced();
    // GNOME's "enable-animations" off, or KDE's animation speed factor 0; neither said: false.
    static bool reducesMotion(std::optional<bool> enableAnimations, std::optional<double> durationFactor);

  private:
    void askMotion();

    // The window holding the X input focus; none for None, PointerRoot, the root window or
    // no answer.
    std::optional<uint32_t> inputFocus();

    std::unique_ptr<X11Ewmh::Connection> connection_;
    MouseMonitors* monitors_;
    // Our panel windows.
    std::set<uint32_t> own_;
    // Per panel window: the window it gives the focus back to.
    std::map<uint32_t, uint32_t> focusBefore_;
    // The portal's last answers; replies arrive in the context's lifetime only.
    std::optional<bool> enableAnimations_;
    std::optional<double> durationFactor_;
    QElapsedTimer motionAsked_;
    int motionPending_ = 0;
    std::unique_ptr<QObject> replies_ = std::make_unique<QObject>();
};
