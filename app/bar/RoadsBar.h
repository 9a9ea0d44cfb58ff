#pragma once
// The bar as the selection roads use it: a bar for a selection, hiding an unpinned one,
// whether it takes the typing, and the keys it is asked about first. The bar implements
// it, so the roads and their tests need no more of the bar than this.

#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>

#include "desktop/KeyTap.h"

class RoadsBar {
  public:
    // Whether a bar is made (shown, or about to be drawn).
    virtual bool barShowing() const = 0;
    // Whether the bar's panel is on screen.
    virtual bool barOnScreen() const = 0;
    virtual bool barPinned() const = 0;
    // A new bar for the text above `at` (global coordinates), clear of `bounds`.
    virtual void showBar(const QString& text, QPointF at, std::optional<QRectF> bounds) = 0;
    virtual void hideBar() = 0;
    // The bar's ask field or clipboard panel takes the typing.
    virtual bool barTakesTyping() const = 0;
    // Asked first about every key: whether the bar takes it (then it is swallowed).
    virtual bool barTakesKey(const KeyTap::Press& press) = 0;
    // The key tap the bar's grabs go to; none once the tap is gone.
    virtual void useKeyTap(KeyTap* tap) = 0;

  protected:
    ~RoadsBar() = default;
};
