#pragma once
// What the result rows and the clipboard panel share: one-line texts cut to their width
// before anything lays them out, labels that show outside text as plain characters, small
// symbol widgets, and a line of chips that is rebuilt only when its chips change.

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

// One chip of a row as it should be drawn; `name` is its accessible name when the title
// alone does not say what it does (a chip that shows only its symbol).
struct RowChip {
    QString title;
    Chip::Style style;
    std::optional<QString> symbol;
    bool showsTitle = true;
    QString tooltip;
    QString name;
    std::function<void()> action;

    bool looksLike(const RowChip& other) const {
        return title == other.title && style == other.style && symbol == other.symbol &&
               showsTitle == other.showsTitle && tooltip == other.tooltip && name == other.name;
    }
};

// The chips at the end of a row, appended to a layout. Rebuilt only when what they show
// changes; the actions are expected to read the row as last drawn, so they need no update.
class ChipLine {
  public:
    ChipLine(QBoxLayout* layout, QWidget* parent) : layout_(layout), parent_(parent) {}
    void set(std::vector<RowChip> specs);
    std::vector<Chip*> chips() const;

  private:
    QBoxLayout* layout_;
    QWidget* parent_;
    std::vector<RowChip> specs_;
    std::vector<QPointer<Chip>> chips_;
};
