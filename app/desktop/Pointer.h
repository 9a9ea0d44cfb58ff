#pragma once
// Where the pointer is and what is held right now.

#include "desktop/KeyMap.h"

#include <QPoint>

class Pointer {
  public:
    virtual ~Pointer() = default;
    // Global coordinates of the desktop, top left origin, in device-independent pixels
    // (the coordinates Qt places windows in).
    virtual QPoint location() = 0;
    virtual bool anyButtonPressed() = 0;
    // Ctrl, Alt, Shift and Super held now.
    virtual Mods modifiers() = 0;
};
