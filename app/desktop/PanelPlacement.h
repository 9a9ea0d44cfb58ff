#pragma once
// Where a floating panel goes: beside a point, clear of a rectangle to avoid, inside the
// visible area of the screen under them. Qt's global coordinates: origin top left, y down.

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>
#include <vector>

namespace PanelPlacement {

// The frame of a panel of the given size shown for point p, avoiding r. Without a
// visible frame (no screen) the frame is not clamped.
QRectF frame(QSizeF size, QPointF p, std::optional<QRectF> r, std::optional<QRectF> visibleFrame);

// The index of the screen a point is on: the first whose frame grown by 1 on every side
// holds it, else the first holding the pointer, else the primary one (none when empty).
std::optional<size_t> screenAt(const std::vector<QRectF>& screenFrames, QPointF point, QPointF pointer,
                               std::optional<size_t> primary);

} // namespace PanelPlacement
