/*
 * Turns text into single-line strings that fit a row, and draws symbols for small widgets. Text is
 * first cut by character count, then its line breaks are replaced, and last the font metrics elide
 * it to the pixel width. Both symbol widgets hold a Glyph that does their painting; their setters
 * store a new look and ask for an update only when something differs, so drawing waits for the
 * paint event.
 */
#include "bar/RowParts.h"
#include "look/Widgets.h"

#include <QBoxLayout>
#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "look/Look.h"
#include "look/Symbols.h"

namespace {

bool isLineBreak(QChar c) {
    switch (c.unicode()) {
    case u'\n':
    case u'\r':
    case 0x0B: // vertical tab
    case 0x0C: // form feed
    case 0x85: // next line
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

// Cuts keep whole surrogate pairs, so no half character turns into a replacement glyph.
QStringView head(QStringView text, qsizetype n) {
    // A high surrogate at the cut has its partner outside, so it is dropped too. With n = 3 and a
    // pair at 2 and 3, n becomes 2.
    if (n < text.size() && n > 0 && text[n - 1].isHighSurrogate()) --n;
    return text.left(n);
}

QStringView tail(QStringView text, qsizetype n) {
    QStringView out = text.right(n);
    // Here the cut can strand the second half of a pair; the result is then one unit shorter than
    // n.
    if (!out.isEmpty() && out.front().isLowSurrogate()) out = out.mid(1);
    return out;
}

} // namespace

namespace RowParts {

QString oneLine(QStringView text) {
    static const QString mark = QStringLiteral(" ⏎ ");
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (!isLineBreak(c)) {
            out += c;
            continue;
        }
        out += mark;
        // CR LF gets one mark because the LF is skipped here, while LF CR counts as two breaks.
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    }
    return out;
}

QString fitted(QStringView text, const QFont& font, double width, Qt::TextElideMode mode) {
    // Even a character of one pixel would not fill the width with more than this.
    const qsizetype keep = qsizetype(std::ceil(width)) * 2 + 16;
    static const QString ellipsis = QStringLiteral("…");
    QString shown;
    if (text.size() <= keep)
        shown = oneLine(text);
    else if (mode == Qt::ElideMiddle)
        shown = oneLine(head(text, keep / 2)) + ellipsis + oneLine(tail(text, keep / 2));
    else
        shown = oneLine(head(text, keep)) + ellipsis;
    return QFontMetricsF(font).elidedText(shown, mode, width);
}

QLabel* label(const QFont& font, QWidget* parent) {
    auto* out = new QLabel(parent);
    out->setTextFormat(Qt::PlainText);
    out->setFont(font);
    return out;
}

void setTextColor(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    // Setting a palette sends a change event, so an unchanged colour returns early. Labels draw
    // with WindowText, text views with Text, hence both roles.
    if (palette.color(QPalette::WindowText) == color && palette.color(QPalette::Text) == color) return;
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

ChipStrip* chipStrip(QBoxLayout* line, QWidget* row) {
    auto* strip = new ChipStrip(row, line->spacing());
    line->addLayout(strip->layout());
    return strip;
}

ChipSpec chip(QString title, Chip::Style style, std::function<void()> action) {
    ChipSpec spec;
    spec.title = std::move(title);
    spec.style = style;
    spec.action = std::move(action);
    return spec;
}

} // namespace RowParts

void Glyph::paint(QWidget& on, const QColor& tint) const {
    QPainter painter(&on);
    const QRectF box(QPointF((on.width() - side) / 2, (on.height() - side) / 2), QSizeF(side, side));
    Symbols::paint(painter, box, symbol.toStdString(), tint);
}

QSize Glyph::size(int room) const {
    // `room` is shared by both sides: side 13 with room 4 gives 17, and paint then leaves 2 around
    // the symbol.
    const int edge = int(std::ceil(side)) + room;
    return {edge, edge};
}

SymbolView::SymbolView(QString symbol, double side, QWidget* parent)
    : QWidget(parent), glyph_{std::move(symbol), side, {}} {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SymbolView::setColor(const QColor& color) {
    if (color == glyph_.color) return;
    glyph_.color = color;
    update();
}

SymbolButton::SymbolButton(double side, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent), glyph_{{}, side, {}} {
    setFocusPolicy(Qt::NoFocus);
    // `action` is called unchecked, so it must not be an empty function.
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
}

void SymbolButton::set(QString symbol, const QColor& color) {
    if (symbol == glyph_.symbol && color == glyph_.color) return;
    glyph_.symbol = std::move(symbol);
    glyph_.color = color;
    update();
}

void SymbolButton::paintEvent(QPaintEvent*) {
    glyph_.paint(*this, isDown() ? Look::at(glyph_.color, 0.6) : glyph_.color);
}
