#pragma once
// The symbols of the bar, named by their SF Symbols names: each is an embedded Bootstrap
// Icons file (table in Symbols.txt) or one of a few shapes drawn here. Main thread only:
// parsed icons are cached.

#include <optional>
#include <string_view>

#include <QByteArray>
#include <QColor>
#include <QIcon>
#include <QImage>
#include <QRectF>

class QPainter;

namespace Symbols {

// Whether `name` has an icon.
bool has(std::string_view name);

// The icon's SVG text (a 16 × 16 view box), none for an unknown name.
std::optional<QByteArray> svg(std::string_view name);

// The icon in `color`, `side` device-independent pixels square at `pixelRatio`; a null image
// for an unknown name.
QImage image(std::string_view name, double side, const QColor& color, double pixelRatio = 1.0);

// Draws the icon in `color` into `box` (square), snapped to whole device pixels so that it
// stays sharp. Draws nothing for an unknown name.
void paint(QPainter& painter, const QRectF& box, std::string_view name, const QColor& color);

// The icon for menus and buttons: drawn in the palette's text colour, the highlighted text's
// on a highlighted row, the disabled text's when disabled. A null icon for an unknown name.
QIcon icon(std::string_view name);

} // namespace Symbols
