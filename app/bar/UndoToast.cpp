#include "bar/UndoToast.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include "desktop/FloatingPanel.h"
#include "look/Chip.h"
#include "look/Look.h"
#include "look/Symbols.h"

namespace {

constexpr double kRadius = 11;
// The check mark, the size of a symbol in the system's body text.
constexpr int kIconSide = 13;

// The check mark in the accent colour, read at every paint as the chips do.
class CheckMark : public QWidget {
  public:
    explicit CheckMark(QWidget* parent) : QWidget(parent) {
        setFixedSize(kIconSide, kIconSide);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        Symbols::paint(painter, QRectF(rect()), "checkmark.circle.fill", Look::accent());
    }
};

} // namespace

UndoToast::UndoToast(std::function<void()> undo, bool opaque, QWidget* parent)
    : QWidget(parent), opaque_(opaque) {
    setAttribute(Qt::WA_TranslucentBackground);
    setProperty(FloatingPanel::kCardRadius, kRadius);
    setAccessibleName(text);
    const bool light = Look::isLight();
    auto* row = new QHBoxLayout(this);
    // The chip brings its own inset on the right; a toast without one balances the left.
    row->setContentsMargins(10, 4, undo ? 4 : 10, 4);
    row->setSpacing(8);
    row->setSizeConstraint(QLayout::SetFixedSize);
    row->addWidget(new CheckMark(this), 0, Qt::AlignVCenter);

    auto* label = new QLabel(text, this);
    label->setTextFormat(Qt::PlainText);
    label->setFont(Look::font());
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Look::base(light));
    label->setPalette(palette);
    label->setAccessibleName(text);
    row->addWidget(label, 0, Qt::AlignVCenter);

    if (undo) {
        chip_ = new Chip(undoTitle, Chip::Style::plain(false), QStringLiteral("arrow.uturn.backward"), true,
                         false, std::move(undo), this);
        chip_->setAccessibleName(undoTitle);
        row->addWidget(chip_, 0, Qt::AlignVCenter);
    }
}

void UndoToast::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    Look::paintCard(painter, QRectF(rect()), kRadius, Look::isLight(), opaque_);
}
