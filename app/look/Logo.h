#pragma once
// The application's logo, drawn in code at any size: a rounded tile with a vertical
// gradient, a soft drop shadow and a hairline edge, carrying the mark (a wide caret above
// three small squares). The drawing lives on a 1024-unit square canvas; shadows are blurred
// and offset in canvas units, so they scale with it.

#include <QIcon>
#include <QImage>
#include <QPainterPath>
#include <QPixmap>
#include <QRectF>
#include <QString>

#include "base/AppIcon.h"

namespace Logo {

using Style = AppIcon::Style;

// The sizes the icon lists to the window manager, the tray and the installed theme.
inline constexpr int kSizes[] = {16, 22, 24, 32, 48, 64, 128, 256, 512};

// The mark fitted to `rect` (y growing downward), used with the non-zero winding rule.
QPainterPath mark(const QRectF& rect);
// The whole icon, `pixels` square, transparent around the tile. Empty for a size below 1.
// The listed sizes come from the pictures drawn at build time when the program carries them
// (`shipped`), any other size is drawn; each is made once per run.
QImage image(Style style, int pixels);
// The icon drawn now, never kept: what the build draws and ships.
QImage drawn(Style style, int pixels);
// The picture drawn at build time, empty when the program carries none for that size.
QImage shipped(Style style, int pixels);
// The pixels of both styles at every listed size under `folder` (premultiplied ARGB, this
// machine's byte order, rows without padding), named as `shipped` finds them
// (<style>-<n>.argb). Gives the failure's description, or an empty text.
QString writePictures(const QString& folder);
// The icon drawn large and scaled smoothly to `side` points at `ratio` device pixels a
// point: the settings' identity card and the first-run welcome show it so.
QPixmap pixmap(Style style, int side, qreal ratio);
// An icon that draws itself at every size it is asked for.
QIcon icon(Style style);
// The tray's glyph: the mark alone, drawn in the panel's foreground colour, dark on a light
// panel and white on a dark one, at every size the tray asks for.
QIcon trayIcon(bool lightPanel);
// The glyph's pixels, `pixels` square.
QImage trayImage(bool lightPanel, int pixels);
// The icon as an SVG picture, 1024 units square, drawn from the same shapes.
QByteArray svg(Style style);
// PNGs of the icon at every listed size under `root`/<n>x<n>/apps/brisel.png (the
// hicolor theme's layout), and the SVG under `root`/scalable/apps/brisel.svg. Gives the
// failure's description, or an empty text.
QString writeTheme(const QString& root, Style style);

} // namespace Logo
