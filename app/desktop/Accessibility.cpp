/*
 * The rules shared by whatever reads other applications: which roles hold no text, which
 * selections and bounds count as none, and how pixels and points convert. The functions are static
 * and keep no state between calls, apart from one constant set of roles. The filters take an
 * optional and pass an empty one through, so they can be chained in either order.
 */
#include "desktop/Accessibility.h"

#include <algorithm>

#include "text/Text.h"

#include <QRectF>

#include <array>
#include <cmath>
#include <utility>

const std::set<QString>& Accessibility::nonTextRoles() {
    static const std::set<QString> roles = {
        "AXScrollBar",   "AXValueIndicator",     "AXButton",  "AXToolbar",  "AXSplitter",    "AXImage",
        "AXMenuBar",     "AXMenuBarItem",        "AXSlider",  "AXTabGroup", "AXRadioButton", "AXCheckBox",
        "AXPopUpButton", "AXDisclosureTriangle", "AXOutline",
    };
    return roles;
}

QString Accessibility::roleName(std::string_view atspiRole) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 23> table{{
        {"scroll bar", "AXScrollBar"},
        {"push button", "AXButton"},
        {"toggle button", "AXButton"},
        {"button", "AXButton"},
        {"tool bar", "AXToolbar"},
        {"split pane", "AXSplitter"},
        {"separator", "AXSplitter"},
        {"image", "AXImage"},
        {"icon", "AXImage"},
        {"menu bar", "AXMenuBar"},
        {"menu", "AXMenuBarItem"},
        {"menu item", "AXMenuBarItem"},
        {"slider", "AXSlider"},
        {"page tab list", "AXTabGroup"},
        {"page tab", "AXRadioButton"},
        {"radio button", "AXRadioButton"},
        {"check box", "AXCheckBox"},
        {"combo box", "AXPopUpButton"},
        {"tree", "AXOutline"},
        {"tree table", "AXOutline"},
        {"text", "AXTextArea"},
        {"entry", "AXTextField"},
        {"password text", "AXTextField"},
    }};
    // The match is exact, case included; "menu" and "menu item" are separate rows with one result.
    for (const auto& [from, to] : table)
        if (from == atspiRole) return QString::fromUtf8(to.data(), qsizetype(to.size()));
    return QString::fromUtf8(atspiRole.data(), qsizetype(atspiRole.size()));
}

std::optional<QString> Accessibility::withinBound(std::optional<QString> text) {
    // A text never has more characters than UTF-16 units, so one that is short enough in units
    // needs no counting.
    if (!text || text->size() <= mostSelectedChars) return text;
    // Characters, not UTF-16 units: a pair of surrogates is one.
    const qsizetype pairs =
        std::count_if(text->cbegin(), text->cend(), [](QChar c) { return c.isLowSurrogate(); });
    // For example, 1,048,577 units holding one surrogate pair are 1,048,576 characters, which
    // still passes.
    if (text->size() - pairs > mostSelectedChars) return std::nullopt;
    return text;
}

std::optional<QString> Accessibility::unlessBlank(std::optional<QString> text) {
    // Trimming serves the test alone; the text is returned with its outer white space.
    if (!text || Text::trimmed(text->toStdString()).empty()) return std::nullopt;
    return text;
}

std::optional<QRect> Accessibility::unlessCaret(QRect bounds) {
    // Both sides must be empty: 0 by 18 is kept, 0 by 0 is not.
    if (bounds.width() <= 0 && bounds.height() <= 0) return std::nullopt;
    return bounds;
}

QPoint Accessibility::toScreenPixels(QPoint at, double ratio) {
    // Written as a negation so that a NaN ratio also leaves the point as it is.
    if (!(ratio > 0) || ratio == 1) return at;
    return {int(std::lround(at.x() * ratio)), int(std::lround(at.y() * ratio))};
}

QRect Accessibility::fromScreenPixels(QRect bounds, double ratio) {
    if (!(ratio > 0) || ratio == 1) return bounds;
    // The edges are rounded outward, not the size: at ratio 1.5, x 10 and width 10 run from 6.67
    // to 13.33, giving left 6, right 14 and width 8.
    const double left = std::floor(bounds.x() / ratio);
    const double top = std::floor(bounds.y() / ratio);
    const double right = std::ceil((double(bounds.x()) + bounds.width()) / ratio);
    const double bottom = std::ceil((double(bounds.y()) + bounds.height()) / ratio);
    return {int(left), int(top), int(right - left), int(bottom - top)};
}
