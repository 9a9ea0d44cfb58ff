/*
 * Turns a chip's style and state into three colours, then paints fill, outline and label in that
 * order. The colours are one tint at different opacities, with the label always in the base
 * colour, and the painter is handed back as it came.
 */
#include "look/ChipStyle.h"

#include <QPainter>
#include <QPainterPath>

#include "look/Look.h"

namespace {

// Joins the lambdas into one callable for std::visit; a style alternative without a matching
// lambda fails to compile.
template <class... F> struct Overload : F... { using F::operator()...; };
template <class... F> Overload(F...) -> Overload<F...>;

} // namespace

ChipColors ChipStyle::colors(const Chip::Style& style, bool pressed, bool light, const QColor& accent) {
    const QColor base = Look::base(light);
    const QColor& ai = Look::ai();
    using S = Chip::Style;
    ChipColors out = std::visit(
        Overload{
            [&](const S::Plain& plain) {
                // An open chip on a dark bar gets a fill of 0.14 even when not pressed; the
                // outline ignores the state.
                const bool down = pressed || plain.open;
                return ChipColors{Look::at(base, down ? (light ? 0.10 : 0.14) : (light ? 0.04 : 0.05)),
                                  Look::at(base, light ? 0.14 : 0.12), base};
            },
            [&](const S::Ai& aiStyle) {
                const bool down = pressed || aiStyle.open;
                return ChipColors{Look::at(ai, down ? 0.32 : 0.16), Look::at(ai, 0.9), base};
            },
            [&](const S::Smart&) {
                return ChipColors{Look::at(accent, pressed ? 0.35 : 0.16), Look::at(accent, 0.85), base};
            },
            [&](const S::AiItem&) {
                return ChipColors{Look::at(ai, pressed ? 0.3 : 0.1), Look::at(ai, 0.5), base};
            },
        },
        style.value);
    return out;
}

void ChipStyle::makeBody(QPainter& painter, const QRectF& rect, const Configuration& configuration) const {
    // A disabled chip never takes the pressed colours, though an open one keeps its open fill.
    const ChipColors c = colors(style, configuration.pressed && configuration.enabled, configuration.light,
                                configuration.accent);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Multiplied into the painter's own opacity, so 0.8 becomes 0.36, and it dims the label too.
    if (!configuration.enabled) painter.setOpacity(painter.opacity() * kDisabledOpacity);

    painter.fillPath(Look::continuousRect(rect, kRadius), c.fill);
    // Stroked half a line inside the edge so the whole line stays within the chip's pixels.
    const double half = kStrokeWidth / 2;
    // The radius shrinks with the rectangle, 7 to 6.5, to keep the outline's curve parallel to the
    // fill's.
    painter.strokePath(Look::continuousRect(rect.adjusted(half, half, -half, -half), kRadius - half),
                       QPen(c.stroke, kStrokeWidth));

    if (configuration.label)
        configuration.label(
            painter, rect.adjusted(Chip::kInsetX, Chip::kInsetY, -Chip::kInsetX, -Chip::kInsetY), c.text);
    painter.restore();
}
