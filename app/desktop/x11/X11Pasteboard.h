#pragma once
// The X11 CLIPBOARD selection: contents through Qt's clipboard (every target it offers),
// the change count from XFixes owner changes.

#include "desktop/Pasteboard.h"
#include "desktop/x11/X11Selections.h"

class X11Pasteboard : public Pasteboard {
  public:
    X11Pasteboard() = default;

    PasteSnapshot snapshot() override;
    void write(const PasteSnapshot& items) override;
    uint64_t changeCount() override;
    std::optional<QString> text() override;
    std::optional<QByteArray> data(const QString& type) override;

  private:
    X11SelectionWatch watch;
    // Counts our own writes too when XFixes is missing, so the count still moves.
    uint64_t ownWrites = 0;
};
