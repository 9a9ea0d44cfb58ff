#pragma once
// What the result rows and the clipboard panel share: one-line texts cut to their width
// before anything lays them out, labels that show outside text as plain characters, small
// symbol widgets, and the strip of chips at the end of a row.

#include <QAbstractButton>
#include <QColor>
#include <QPointer>
#include <QString>
#include <QStringView>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "look/Chip.h"
#include "look/ChipStrip.h"

class QBoxLayout;
class QFont;
class QLabel;

namespace RowParts {

// `text` on one line: every line break (CR LF as one) shown as " ⏎ ".
QString oneLine(QStringView text);

// `text` on one line, cut to `width` in `font` with "…" where `mode` says. Only as much of
// a long text as could show is looked at, so a clip of megabytes costs what a short one does.
QString fitted(QStringView text, const QFont& font, double width, Qt::TextElideMode mode);

// A label in `font` whose text is never read as markup.
QLabel* label(const QFont& font, QWidget* parent);

// Sets the text colour of a label or of a text view.
void setTextColor(QWidget* widget, const QColor& color);

// The chips at the end of a row: a strip appended to `line`, spaced as the line is.
ChipStrip* chipStrip(QBoxLayout* line, QWidget* row);
// A chip of a row that shows its title.
ChipSpec chip(QString title, Chip::Style style, std::function<void()> action);

} // namespace RowParts

// A symbol drawn `side` points square in a colour, centred in the widget that holds it.
struct Glyph {
    QString symbol;
    double side = 0;
    QColor color;

    void paint(QWidget& on, const QColor& tint) const;
    QSize size(int room) const;
};

// A symbol alone: the clipboard panel's magnifying glass.
class SymbolView : public QWidget {
  public:
    SymbolView(QString symbol, double side, QWidget* parent);
    void setColor(const QColor& color);
    QSize sizeHint() const override { return glyph_.size(0); }

  protected:
    void paintEvent(QPaintEvent*) override { glyph_.paint(*this, glyph_.color); }

  private:
    Glyph glyph_;
};

// A borderless button that shows only a symbol: the pin of a clip row.
class SymbolButton : public QAbstractButton {
  public:
    SymbolButton(double side, std::function<void()> action, QWidget* parent);
    void set(QString symbol, const QColor& color);
    const QString& symbol() const { return glyph_.symbol; }
    // A little room around the glyph, so that it is easy to hit.
    QSize sizeHint() const override { return glyph_.size(4); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    Glyph glyph_;
};
