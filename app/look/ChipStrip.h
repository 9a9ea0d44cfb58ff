#pragma once
// A row of chips of the bar, updated in place at every render: chips that show the same
// thing keep their widget (and a press still under way), only their style, focus, action
// and tooltip are replaced; a row that changes shape is made again, its old chips deleted
// once the event that may be inside them is over. The chips are children of the host, so
// a focus ring may reach past the row's edge.

#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

#include "look/Chip.h"

class QHBoxLayout;
class QWidget;

struct ChipSpec {
    QString title;
    Chip::Style style = Chip::Style::plain(false);
    std::optional<QString> symbol;
    bool showsTitle = true;
    bool focused = false;
    // What a screen reader calls it; the title when empty.
    QString name;
    // The tooltip as plain text, made when the pointer rests on the chip; none or empty for
    // no tooltip.
    std::function<QString()> toolTip;
    std::function<void()> action;
    // A divider line in place of a chip.
    bool separator = false;

    static ChipSpec divider() {
        ChipSpec spec;
        spec.separator = true;
        return spec;
    }
};

class ChipStrip : public QObject {
  public:
    ChipStrip(QWidget* host, int spacing);
    ~ChipStrip() override;

    QHBoxLayout* layout() const { return layout_; }
    void set(std::vector<ChipSpec> specs);
    std::vector<Chip*> chips() const;
    // The tooltip a chip of this strip shows now, plain text; empty for none.
    QString toolTipOf(const QWidget* chip) const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void rebuild();
    void press(size_t index);

    QWidget* host_;
    QHBoxLayout* layout_;
    std::vector<ChipSpec> specs_;
    std::vector<QWidget*> widgets_;
};

// Shows `text` as a tooltip at `globalPos` for `widget`, never read as markup; an empty text
// hides it.
void showPlainToolTip(const QPoint& globalPos, const QString& text, QWidget* widget);
