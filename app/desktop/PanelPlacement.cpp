#include "desktop/PanelPlacement.h"

#include <algorithm>

namespace PanelPlacement {

namespace {

// Edges as plain numbers: QRectF's top and bottom read the wrong way round when one
// thinks of the screen's upward direction, so name them by what they mean on screen.
struct Box {
    double left, top, right, bottom;
};

Box box(QRectF r) {
    return {r.x(), r.y(), r.x() + r.width(), r.y() + r.height()};
}

// Half-open, as pixels are: a screen's right and bottom edges are the next screen's first
// column and row.
bool contains(QRectF r, QPointF p) {
    const Box b = box(r);
    return p.x() >= b.left && p.x() < b.right && p.y() >= b.top && p.y() < b.bottom;
}

} // namespace

QRectF frame(QSizeF size, QPointF p, std::optional<QRectF> r, std::optional<QRectF> visibleFrame) {
    const double w = size.width(), h = size.height();
    double x = p.x() - w / 2;
    // The panel's lower edge 16 above the point.
    double y = p.y() - 16 - h;
    if (!visibleFrame) return {x, y, w, h};
    const Box vf = box(*visibleFrame);

    if (r && r->height() < 240) {
        const Box sel = box(*r);
        y = sel.top - 8 - h;
        if (y < vf.top) y = sel.bottom + 8;
    } else if (y < vf.top) {
        // A selection too tall to avoid: the point decides, and the panel flips below it.
        y = p.y() + 24;
    }

    x = std::max(x, vf.left + 4);
    x = std::min(x, vf.right - w - 4);
    y = std::min(y, vf.bottom - h - 4);
    // Applied last so that a panel taller than the screen keeps its top edge visible.
    y = std::max(y, vf.top + 4);
    return {x, y, w, h};
}

std::optional<size_t> screenAt(const std::vector<QRectF>& screenFrames, QPointF point, QPointF pointer,
                               std::optional<size_t> primary) {
    for (size_t i = 0; i < screenFrames.size(); ++i)
        if (contains(screenFrames[i].adjusted(-1, -1, 1, 1), point)) return i;
    for (size_t i = 0; i < screenFrames.size(); ++i)
        if (contains(screenFrames[i], pointer)) return i;
    if (primary && *primary < screenFrames.size()) return primary;
    return std::nullopt;
}

} // namespace PanelPlacement
