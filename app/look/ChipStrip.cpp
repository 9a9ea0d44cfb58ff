#include "look/ChipStrip.h"
#include "look/Widgets.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QPainter>
#include <QTextDocument>
#include <QToolTip>

#include "look/Look.h"

namespace {

// The divider between groups of chips: a line 18 tall with 3 on either side.
class Divider : public QWidget {
  public:
    explicit Divider(QWidget* parent) : QWidget(parent) {
        setFixedSize(7, 18);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(QRectF(3, 0, 1, height()), Look::at(Look::base(Look::isLight()), 0.15));
    }
};

bool sameShape(const ChipSpec& a, const ChipSpec& b) {
    return a.separator == b.separator && a.title == b.title && a.symbol == b.symbol &&
           a.showsTitle == b.showsTitle && a.name == b.name;
}

} // namespace

void showPlainToolTip(const QPoint& globalPos, const QString& text, QWidget* widget) {
    if (text.isEmpty()) {
        QToolTip::hideText();
        return;
    }
    // Qt reads a tooltip that looks like markup as markup: escape it into a paragraph.
    QToolTip::showText(globalPos, Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal), widget);
}

ChipStrip::ChipStrip(QWidget* host, int spacing) : QObject(host), host_(host), layout_(new QHBoxLayout()) {
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(spacing);
    layout_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

ChipStrip::~ChipStrip() = default;

void ChipStrip::set(std::vector<ChipSpec> specs) {
    bool same = specs.size() == specs_.size();
    for (size_t i = 0; same && i < specs.size(); ++i)
        same = sameShape(specs[i], specs_[i]);
    specs_ = std::move(specs);
    if (!same) {
        rebuild();
        return;
    }
    for (size_t i = 0; i < specs_.size(); ++i) {
        auto* chip = dynamic_cast<Chip*>(widgets_[i]);
        if (!chip) continue;
        if (!(chip->style() == specs_[i].style)) chip->setStyle(specs_[i].style);
        if (chip->focused() != specs_[i].focused) chip->setFocused(specs_[i].focused);
    }
}

void ChipStrip::rebuild() {
    // The click that led here may still be inside one of the chips: they go later.
    for (QWidget* w : widgets_)
        Widgets::discard(layout_, w);
    widgets_.clear();
    for (size_t i = 0; i < specs_.size(); ++i) {
        const ChipSpec& spec = specs_[i];
        QWidget* w = nullptr;
        if (spec.separator) {
            w = new Divider(host_);
        } else {
            auto* chip = new Chip(
                spec.title, spec.style, spec.symbol, spec.showsTitle, spec.focused, [this, i] { press(i); },
                host_);
            // Screen readers find the chip by its name and press it through its button action.
            chip->setAccessibleName(spec.name.isEmpty() ? spec.title : spec.name);
            chip->installEventFilter(this);
            w = chip;
        }
        layout_->addWidget(w);
        w->show();
        widgets_.push_back(w);
    }
}

void ChipStrip::press(size_t index) {
    if (index >= specs_.size()) return;
    // A copy: the action usually renders the bar, which replaces the specs.
    const std::function<void()> action = specs_[index].action;
    if (action) action();
}

std::vector<Chip*> ChipStrip::chips() const {
    std::vector<Chip*> out;
    for (QWidget* w : widgets_)
        if (auto* chip = dynamic_cast<Chip*>(w)) out.push_back(chip);
    return out;
}

QString ChipStrip::toolTipOf(const QWidget* chip) const {
    for (size_t i = 0; i < widgets_.size(); ++i)
        if (widgets_[i] == chip) return specs_[i].toolTip ? specs_[i].toolTip() : QString();
    return {};
}

bool ChipStrip::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* widget = static_cast<QWidget*>(watched);
        showPlainToolTip(static_cast<QHelpEvent*>(event)->globalPos(), toolTipOf(widget), widget);
        return true;
    }
    return QObject::eventFilter(watched, event);
}
