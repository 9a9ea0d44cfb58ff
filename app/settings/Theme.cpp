/*
 * Supplies the settings palette as shared colour constants and builds two gradients fitted to the
 * rectangle a caller passes.
 */
#include "settings/Theme.h"

namespace Theme {

// Each colour is made on the first call and lives until the program ends, so callers may keep the
// reference and no start-up order matters.
#define BRISEL_THEME_COLOR(name, r, g, b)                                                                    \
    const QColor& name() {                                                                                   \
        static const QColor c(r, g, b);                                                                      \
        return c;                                                                                            \
    }
BRISEL_THEME_COLOR(window, 7, 7, 8)
BRISEL_THEME_COLOR(panel, 15, 15, 18)
BRISEL_THEME_COLOR(panelEdge, 33, 33, 38)
BRISEL_THEME_COLOR(card, 25, 25, 29)
BRISEL_THEME_COLOR(cardEdge, 38, 38, 42)
BRISEL_THEME_COLOR(divider, 44, 44, 46)
BRISEL_THEME_COLOR(control, 44, 44, 46)
BRISEL_THEME_COLOR(soft, 152, 152, 159)
BRISEL_THEME_COLOR(label, 111, 111, 118)
BRISEL_THEME_COLOR(navText, 214, 214, 218)
BRISEL_THEME_COLOR(ok, 52, 199, 89)
BRISEL_THEME_COLOR(warn, 255, 214, 10)
BRISEL_THEME_COLOR(danger, 255, 107, 96)
BRISEL_THEME_COLOR(purple, 157, 77, 255)
#undef BRISEL_THEME_COLOR

QLinearGradient go(const QRectF& rect) {
    QLinearGradient g(rect.topLeft(), rect.bottomRight());
    g.setColorAt(0, QColor(255, 181, 119));
    g.setColorAt(1, QColor(232, 102, 42));
    return g;
}

QLinearGradient selected(const QRectF& rect) {
    // Both ends share the centre's height, so the colour changes from left to right only.
    QLinearGradient g(QPointF(rect.left(), rect.center().y()), QPointF(rect.right(), rect.center().y()));
    g.setColorAt(0, QColor(255, 79, 123, qRound(0.2 * 255)));
    // The alphas come to 51, 41 and 20, letting the background show through. This repeats
    // purple()'s values, so a change there does not reach it.
    g.setColorAt(0.6, QColor(157, 77, 255, qRound(0.16 * 255)));
    g.setColorAt(1, QColor(37, 182, 255, qRound(0.08 * 255)));
    return g;
}

} // namespace Theme
