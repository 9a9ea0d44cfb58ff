#pragma once
// Draws a chip: a rounded rectangle filled and stroked by style and pressed state, and the
// label in the base colour inside it.

#include <functional>

#include <QColor>
#include <QRectF>

#include "look/Chip.h"

class QPainter;

struct ChipColors {
    QColor fill;
    QColor stroke;
    QColor text;
    bool operator==(const ChipColors&) const = default;
};

class ChipStyle {
  public:
    static constexpr double kRadius = 7;
    static constexpr double kStrokeWidth = 1;
    // A disabled chip is drawn at this opacity and ignores presses.
    static constexpr double kDisabledOpacity = 0.45;

    struct Configuration {
        bool pressed = false;
        // The pointer is over the chip. The look has no hover form, so it changes nothing.
        bool hovered = false;
        bool enabled = true;
        bool light = false;
        QColor accent;
        // Draws the label into the given rectangle in the given colour.
        std::function<void(QPainter&, const QRectF&, const QColor&)> label;
    };

    Chip::Style style;

    // The colours for a pressed state on a light or dark bar with an accent. An open plain or
    // AI chip looks pressed all the time.
    static ChipColors colors(const Chip::Style& style, bool pressed, bool light, const QColor& accent);

    // Draws the chip into `rect` (the whole chip, which is also its click area).
    void makeBody(QPainter& painter, const QRectF& rect, const Configuration& configuration) const;
};
