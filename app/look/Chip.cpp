/*
 * Measures and paints a one-line chip and keeps its focus ring in step with it. Label::size and
 * Label::paint advance by the same widths from the same line metrics, so the space sizeHint
 * reserves fits what is drawn. A paint packs the button's state and the current look into a
 * configuration, and ChipStyle calls back into the label with a box and a colour. The ring is a
 * separate widget on the chip's parent, so changes of focus, geometry, visibility, stacking or
 * parent all go through placeRing.
 */
#include "look/Chip.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "look/ChipStyle.h"
#include "look/Fonts.h"
#include "look/Look.h"
#include "look/Symbols.h"

namespace {

// The font a symbol glyph stands in: the system font at 11.5 points, medium weight.
const QFont& symbolFont() {
    // Made once, at the first call, so its size keeps the screen DPI that Fonts::make read then.
    static const QFont made = Fonts::make(Chip::Label::kSymbolPoints, QFont::Medium);
    return made;
}

struct LineMetrics {
    double ascent = 0;
    double descent = 0;
};

// Takes the largest ascent and the largest descent separately, so both fonts fit on one baseline.
// Ascents 11 and 12 with descents 4 and 3 give 12 + 4 = 16, taller than either font alone.
LineMetrics lineMetrics(const Chip::Label& label) {
    LineMetrics line;
    auto take = [&line](const QFont& font) {
        const QFontMetricsF metrics(font);
        line.ascent = std::max(line.ascent, metrics.ascent());
        line.descent = std::max(line.descent, metrics.descent());
    };
    if (label.symbol) take(symbolFont());
    if (label.drawsTitle()) take(Look::font());
    return line;
}

// The ring over a focused chip, on the chip's parent, a little larger than the chip.
class FocusRing : public QWidget {
  public:
    explicit FocusRing(QWidget* parent) : QWidget(parent) {
        // The ring lies over the chip, so presses must fall through it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double edge = Chip::kRingWidth / 2;
        painter.strokePath(
            Look::continuousRect(QRectF(rect()).adjusted(edge, edge, -edge, -edge), Chip::kRingRadius),
            QPen(Look::accent(), Chip::kRingWidth));
    }
};

} // namespace

QSizeF Chip::Label::size() const {
    const LineMetrics line = lineMetrics(*this);
    double width = 0;
    // The symbol counts as a square box, not by a glyph's advance. With a space 3 wide and a title
    // 40 wide the sum is 11.5 + 3 + 40 = 54.5; paint must step by the same amounts.
    if (symbol) width += kSymbolPoints;
    if (drawsTitle()) {
        const QFontMetricsF metrics(Look::font());
        if (symbol) width += metrics.horizontalAdvance(QLatin1Char(' '));
        width += metrics.horizontalAdvance(title);
    }
    return {width, line.ascent + line.descent};
}

void Chip::Label::paint(QPainter& painter, const QPointF& origin, const QColor& color) const {
    const LineMetrics line = lineMetrics(*this);
    const double baseline = origin.y() + line.ascent;
    double x = origin.x();
    if (symbol) {
        // A symbol glyph sits centred on the capital letters of its font.
        const double middle = baseline - QFontMetricsF(symbolFont()).capHeight() / 2;
        // With the baseline at 20 and capitals 8 high, the middle is 16 and the box runs from
        // 10.25 to 21.75.
        const QRectF box(x, middle - kSymbolPoints / 2, kSymbolPoints, kSymbolPoints);
        Symbols::paint(painter, box, symbol->toStdString(), color);
        x += kSymbolPoints;
    }
    if (drawsTitle()) {
        const QFontMetricsF metrics(Look::font());
        if (symbol) x += metrics.horizontalAdvance(QLatin1Char(' '));
        painter.save();
        painter.setFont(Look::font());
        painter.setPen(color);
        painter.drawText(QPointF(x, baseline), title);
        painter.restore();
    }
}

// The ring does not appear here even when `focused` is true: it waits for the first event that
// calls placeRing, such as Show.
Chip::Chip(QString title, Style style, std::optional<QString> symbol, bool showsTitle, bool focused,
           std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent), label_{std::move(title), std::move(symbol), showsTitle}, style_(style),
      focused_(focused), action_(std::move(action)) {
    // A "&" would make a keyboard shortcut of the next letter: titles come from outside too.
    setText(QString(label_.title).replace(QLatin1Char('&'), QLatin1String("&&")));
    // Clicking takes no keyboard focus; `focused_` is set by the owner and drives only the ring.
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (action_) action_();
    });
}

// The ring is the parent's child, so it would outlive the chip. If the parent has already deleted
// it, the QPointer is null and the delete does nothing.
Chip::~Chip() {
    delete ring_.data();
}

void Chip::setStyle(Style style) {
    style_ = style;
    update();
}

void Chip::setFocused(bool focused) {
    focused_ = focused;
    placeRing();
}

QSize Chip::sizeHint() const {
    const QSizeF content = label_.size();
    // Content of 54.5 by 16 gives 74.5 by 26, rounded up to 75 by 26.
    return {int(std::ceil(content.width() + 2 * kInsetX)), int(std::ceil(content.height() + 2 * kInsetY))};
}

void Chip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    ChipStyle::Configuration configuration;
    configuration.pressed = isDown();
    configuration.hovered = underMouse();
    configuration.enabled = isEnabled();
    configuration.light = Look::isLight();
    configuration.accent = Look::accent();
    const QSizeF content = label_.size();
    configuration.label = [this, content](QPainter& p, const QRectF& box, const QColor& color) {
        // Centred when the chip is laid out larger than its content.
        const QPointF origin(box.left() + (box.width() - content.width()) / 2,
                             box.top() + (box.height() - content.height()) / 2);
        label_.paint(p, origin, color);
    };
    ChipStyle{style_}.makeBody(painter, QRectF(rect()), configuration);
}

bool Chip::event(QEvent* event) {
    // The base class goes first, and its result is returned unchanged: following the ring never
    // consumes an event.
    const bool handled = QAbstractButton::event(event);
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ParentChange:
    case QEvent::ZOrderChange:
        placeRing();
        break;
    default:
        break;
    }
    return handled;
}

void Chip::placeRing() {
    QWidget* host = parentWidget();
    // Visibility is asked relative to the host, so a chip in a window not yet shown can have its
    // ring ready to appear with it.
    const bool wanted = focused_ && host && isVisibleTo(host);
    if (!wanted) {
        if (ring_) ring_->hide();
        return;
    }
    // After a change of parent the old ring still sits on the former host, so it is replaced;
    // otherwise the hidden one is reused.
    if (!ring_ || ring_->parentWidget() != host) {
        delete ring_.data();
        ring_ = new FocusRing(host);
    }
    // The reach is 2 + 1 = 3, so a 75 by 26 chip gets an 81 by 32 ring widget. Its line is centred
    // 1 inside that edge, which is kRingGrow beyond the chip.
    const int reach = int(std::ceil(kRingGrow + kRingWidth / 2));
    ring_->setGeometry(geometry().adjusted(-reach, -reach, reach, reach));
    ring_->show();
    ring_->raise();
    ring_->update();
}
