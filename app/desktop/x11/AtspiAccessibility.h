#pragma once
// Accessibility over AT-SPI 2, asked on a thread of its own; the primary selection where
// AT-SPI reports nothing; window frames from EWMH; trust from the display's extensions and
// the accessibility bus's switch as it last heard it.

#include "desktop/Accessibility.h"
#include "desktop/AccessibilityBus.h"
#include "desktop/x11/X11Ewmh.h"
#include "desktop/x11/X11Selections.h"

#include <chrono>
#include <memory>

class AtspiWorker;

class AtspiAccessibility : public Accessibility {
  public:
    // Every call to another application gives up after this long.
    static constexpr std::chrono::milliseconds callTimeout{250};
    // The bus must follow its switch (DBusAccessibilityBus::follow) for trusted() to see it.
    explicit AtspiAccessibility(const AccessibilityBus& bus);
    ~AtspiAccessibility() override;

    QCoro::Task<std::optional<QString>> selectedText(PrimaryUse primary = {}) override;
    QCoro::Task<std::optional<QRect>> selectionBounds() override;
    QCoro::Task<std::optional<QString>> role(QPoint at) override;
    std::optional<QRect> frontWindowFrame() override;
    std::optional<uint64_t> frontWindow() override;
    bool trusted() override;
    bool displayReady() override;

    // The element that last gained the focus is a password field (or its role could not be read).
    bool passwordFocused() const;
    // Whether the accessibility bus could be reached; reads give nothing otherwise.
    bool busAvailable() const;

  private:
    // Whether the primary selection counts as the selection by that rule, now.
    bool primaryCounts(PrimaryUse use);
    // Whether two windows were made by one client (X gives each client a range of ids).
    bool sameClient(uint32_t a, uint32_t b);
    // The process a window tells, of the window in front, of the client window under a
    // point in the X server's pixels: 0 when not known. Only that application is read.
    qint64 pidOf(uint32_t window);
    qint64 frontPid();
    qint64 pidAt(QPoint pixel);

    const AccessibilityBus& bus;
    std::unique_ptr<AtspiWorker> worker;
    X11SelectionWatch watch;
    std::unique_ptr<X11Ewmh::Connection> connection;
};
