/*
 * Shows a text's word count above its character count, right-aligned in small monospaced figures.
 * A draw with new text counts once and stores the formatted strings, which both the size hint and
 * the painting read, so the two agree. The longer tooltip text is worked out from the kept text on
 * first request and then reused until the text changes.
 */
#include "bar/Counts.h"

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QPainter>

#include <cmath>

#include "actions/Transforms.h"
#include "look/ChipStrip.h"
#include "look/Fonts.h"
#include "look/Look.h"
#include "text/Num.h"
#include "text/Text.h"

namespace {

constexpr double kInsetX = 4;

const QFont& numberFont() {
    // Made on first use, not at program start, because a QFont needs the application object to
    // exist.
    static const QFont made = Fonts::make(10, QFont::DemiBold, Fonts::Design::monospaced);
    return made;
}

const QFont& unitFont() {
    static const QFont made = Fonts::make(9, QFont::Normal, Fonts::Design::monospaced);
    return made;
}

double lineWidth(const QString& number, QChar unit) {
    return QFontMetricsF(numberFont()).horizontalAdvance(number) +
           QFontMetricsF(unitFont()).horizontalAdvance(unit);
}

double lineHeight() {
    return std::max(QFontMetricsF(numberFont()).height(), QFontMetricsF(unitFont()).height());
}

} // namespace

Counts::Figures Counts::count(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    // The view points into utf8, which has to stay alive until both counts are done.
    const std::string_view view(utf8.constData(), size_t(utf8.size()));
    return {Text::wordCount(view), Text::length(view)};
}

QString Counts::number(size_t value) {
    return QString::fromStdString(Num::compact(int64_t(value)));
}

Counts::Counts(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    words_ = characters_ = number(0);
}

void Counts::draw(const QString& text) {
    // QString shares its data on copy: the same data and length is the same text.
    if (counted_ && text.constData() == text_.constData() && text.size() == text_.size()) return;
    // Without this flag a first draw with empty text could match the empty text_ and leave the
    // accessible name unset.
    counted_ = true;
    // Holding the copy also keeps its buffer alive, so another text cannot turn up at the same
    // address and pass for this one.
    text_ = text;
    figures_ = count(text);
    toolTip_.reset();
    words_ = number(figures_.words);
    characters_ = number(figures_.characters);
    // Singular or plural follows the exact figure, not the shortened string; zero takes the
    // plural.
    setAccessibleName(
        QStringLiteral("%1 %2, %3 %4")
            .arg(words_, figures_.words == 1 ? QStringLiteral("word") : QStringLiteral("words"), characters_,
                 figures_.characters == 1 ? QStringLiteral("character") : QStringLiteral("characters")));
    updateGeometry();
    update();
}

QString Counts::toolTipText() {
    if (!toolTip_) {
        const QByteArray utf8 = text_.toUtf8();
        toolTip_ = QString::fromStdString(
            Transforms::counts(std::string_view(utf8.constData(), size_t(utf8.size()))));
    }
    return *toolTip_;
}

QSize Counts::sizeHint() const {
    const double width = std::max(lineWidth(words_, u'w'), lineWidth(characters_, u'c'));
    return {int(std::ceil(width + 2 * kInsetX)), int(std::ceil(2 * lineHeight()))};
}

void Counts::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QColor base = Look::base(Look::isLight());
    const double right = width() - kInsetX;
    const QFontMetricsF numbers(numberFont()), units(unitFont());
    // One ascent for both fonts puts the number and its smaller unit on the same baseline.
    const double ascent = std::max(numbers.ascent(), units.ascent());
    const auto line = [&](double top, const QString& number, QChar unit) {
        const double unitWidth = units.horizontalAdvance(unit);
        const double numberWidth = numbers.horizontalAdvance(number);
        const double baseline = top + ascent;
        painter.setFont(numberFont());
        painter.setPen(Look::at(base, 0.75));
        // Placed back from the right edge, so the units form a column and the numbers end just
        // before it.
        painter.drawText(QPointF(right - unitWidth - numberWidth, baseline), number);
        painter.setFont(unitFont());
        painter.setPen(Look::at(base, 0.4));
        painter.drawText(QPointF(right - unitWidth, baseline), QString(unit));
    };
    // Spare height is split evenly: two lines of 12 in a height of 30 start at 3.
    const double top = (height() - 2 * lineHeight()) / 2;
    line(top, words_, u'w');
    line(top + lineHeight(), characters_, u'c');
}

bool Counts::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        showPlainToolTip(static_cast<QHelpEvent*>(event)->globalPos(), toolTipText(), this);
        // Handled here, so QWidget does not go on to show its own tooltip property.
        return true;
    }
    return QWidget::event(event);
}
