#pragma once
// The fixed dark palette of the settings and first-run windows, whatever the bar's theme.

#include <QColor>
#include <QLinearGradient>
#include <QRectF>

namespace Theme {

const QColor& window();    // behind the sidebar and the page panel
const QColor& panel();     // the page panel
const QColor& panelEdge(); // its border
const QColor& card();      // cards and tiles
const QColor& cardEdge();  // card border
const QColor& divider();   // lines between card rows
const QColor& control();   // segmented tracks, plain pills, key caps, text fields
const QColor& soft();      // secondary text
const QColor& label();     // sidebar group titles
const QColor& navText();   // unselected sidebar rows
const QColor& ok();        // a switch that is on
const QColor& warn();      // warning notes
const QColor& danger();    // text of danger pills
const QColor& purple();

// The fill of "go" pills, top-left to bottom-right of `rect`.
QLinearGradient go(const QRectF& rect);
// The fill of the selected sidebar row, left to right of `rect`.
QLinearGradient selected(const QRectF& rect);

} // namespace Theme
