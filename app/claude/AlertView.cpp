#include "claude/AlertView.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "desktop/FloatingPanel.h"
#include "look/Chip.h"
#include "look/Fonts.h"
#include "look/Look.h"
#include "look/Symbols.h"
#include "services/ServerText.h"

namespace {

constexpr double kRadius = 12;
// No character of the fonts used is narrower than this, so a line holds fewer.
constexpr qsizetype kMostPerLine = 200;

const QColor& iconColor() {
    static const QColor c = QColor::fromRgbF(0.85f, 0.47f, 0.34f);
    return c;
}

// The close button: an "xmark" without button chrome.
class CloseButton : public QAbstractButton {
  public:
    CloseButton(bool light, QWidget* parent) : QAbstractButton(parent), light_(light) {
        setCursor(Qt::ArrowCursor);
        setAccessibleName(QStringLiteral("Close"));
        setFocusPolicy(Qt::NoFocus);
    }
    QSize sizeHint() const override { return {13, 13}; }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const double side = 9;
        const QRectF box((width() - side) / 2, (height() - side) / 2, side, side);
        Symbols::paint(painter, box, "xmark", Look::secondary(light_));
    }

  private:
    bool light_;
};

QLabel* plainLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(font);
    label->setWordWrap(false);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    label->setPalette(palette);
    label->setAccessibleName(text);
    return label;
}

} // namespace

QStringList AlertView::wrap(const QString& text, const QFont& font, double width, int maxLines) {
    QStringList out;
    if (maxLines <= 0) return out;
    // Cut before layout: at most one line break past the last line that can show, and no
    // more characters than those lines can hold.
    qsizetype end = std::min(text.size(), qsizetype(maxLines + 1) * kMostPerLine);
    int breaks = 0;
    for (qsizetype i = 0; i < end; ++i)
        if (text.at(i) == '\n' && ++breaks > maxLines) {
            end = i;
            break;
        }
    if (end > 0 && end < text.size() && text.at(end - 1).isHighSurrogate()) --end;
    const bool cutShort = end < text.size();
    const QString head = text.left(end);

    const QFontMetricsF metrics(font);
    bool more = cutShort;
    for (const QString& paragraph : head.split('\n')) {
        if (int(out.size()) >= maxLines) {
            more = true;
            break;
        }
        if (paragraph.isEmpty()) {
            out << QString();
            continue;
        }
        QTextLayout layout(paragraph, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            if (int(out.size()) >= maxLines) {
                more = true;
                break;
            }
            out << paragraph.mid(line.textStart(), line.textLength());
        }
        layout.endLayout();
    }
    // Trailing white space of a wrapped line takes no room.
    for (QString& line : out)
        while (line.endsWith(' ') || line.endsWith('\t') || line.endsWith('\r'))
            line.chop(1);
    const QString ellipsis(QChar(0x2026));
    if (more && !out.isEmpty() && !out.last().endsWith(ellipsis)) {
        QString& last = out.last();
        while (!last.isEmpty() && metrics.horizontalAdvance(last + ellipsis) > width) {
            last.chop(1);
            if (!last.isEmpty() && last.back().isHighSurrogate()) last.chop(1);
        }
        last += ellipsis;
    }
    return out;
}

AlertView::AlertView(ClaudeHook::Alert alert, std::optional<QString> appName, Callbacks callbacks,
                     QWidget* parent)
    : QWidget(parent), alert_(std::move(alert)), appName_(std::move(appName)),
      callbacks_(std::move(callbacks)), light_(Look::isLight()) {
    setAttribute(Qt::WA_TranslucentBackground);
    setProperty(FloatingPanel::kCardRadius, kRadius);
    setAccessibleName(QStringLiteral("Claude Code alert"));
    const bool request = alert_.requestID.has_value();
    const QColor base = Look::base(light_);
    const QColor secondary = Look::secondary(light_);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(10);
    row->setAlignment(Qt::AlignTop);
    row->setSizeConstraint(QLayout::SetFixedSize);

    auto* icon = new QLabel(this);
    const double ratio = devicePixelRatioF();
    QImage image = Symbols::image(request ? "hand.raised.fill" : "sparkles", 14, iconColor(), ratio);
    image.setDevicePixelRatio(ratio);
    icon->setPixmap(QPixmap::fromImage(image));
    icon->setFixedSize(14, 14);
    row->addWidget(icon, 0, Qt::AlignTop);

    auto* stack = new QVBoxLayout();
    stack->setSpacing(6);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    const QFont titleFont = Fonts::make(12, QFont::DemiBold);
    // What acts (a bidirectional override, an escape) or shows nothing (a zero-width
    // space) shows as its escape, so the card reads as the request will run.
    const QString title =
        wrap(ServerText::revealed(alert_.title), titleFont, kWrapWidth, kTitleLines).join('\n');
    auto* titleLabel = plainLabel(title, titleFont, base, this);
    titleLabel->setObjectName(QStringLiteral("title"));
    texts->addWidget(titleLabel);
    const QFont messageFont =
        request ? Fonts::make(11, QFont::Normal, Fonts::Design::monospaced) : Fonts::make(10, QFont::Normal);
    const QString message = wrap(ServerText::revealed(alert_.message), messageFont, kWrapWidth,
                                 request ? kRequestLines : kNoticeLines)
                                .join('\n');
    auto* messageLabel = plainLabel(message, messageFont, secondary, this);
    messageLabel->setObjectName(QStringLiteral("message"));
    messageLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    messageLabel->setCursor(Qt::IBeamCursor);
    texts->addWidget(messageLabel);
    stack->addLayout(texts);

    if (request) {
        auto* answers = new QHBoxLayout();
        answers->setSpacing(4);
        answers->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        addChip(answers, QStringLiteral("Allow"), true, [this] { decide(QStringLiteral("allow")); });
        if (alert_.rule) {
            // A tooltip that looks like markup is read as markup: convert it as plain text.
            const QString tip = QStringLiteral("Allow, and stop asking for ") +
                                ServerText::revealed(ClaudeHook::bounded(*alert_.rule, 400), false) +
                                QStringLiteral(" in this project");
            addChip(
                answers, QStringLiteral("Always allow"), false, [this] { decide(QStringLiteral("always")); },
                Qt::convertFromPlainText(tip, Qt::WhiteSpaceNormal));
        }
        addChip(answers, QStringLiteral("Deny"), false, [this] { decide(QStringLiteral("deny")); });
        if (appName_)
            addChip(answers,
                    QStringLiteral("Answer in ") +
                        ServerText::revealed(ClaudeHook::bounded(*appName_, 60), false),
                    false, [this] {
                        if (callbacks_.open) callbacks_.open();
                    });
        stack->addLayout(answers);
    }
    row->addLayout(stack);

    if (!request && appName_) {
        auto* openRow = new QHBoxLayout();
        addChip(openRow,
                QStringLiteral("Open ") + ServerText::revealed(ClaudeHook::bounded(*appName_, 60), false),
                false, [this] {
                    if (callbacks_.open) callbacks_.open();
                });
        row->addLayout(openRow);
        row->setAlignment(openRow, Qt::AlignTop);
    }

    auto* close = new CloseButton(light_, this);
    connect(close, &QAbstractButton::clicked, this, [this] {
        if (callbacks_.close) callbacks_.close();
    });
    row->addWidget(close, 0, Qt::AlignTop);
}

void AlertView::decide(const QString& answer) {
    if (callbacks_.decide) callbacks_.decide(answer);
}

Chip* AlertView::addChip(QHBoxLayout* row, const QString& title, bool smart, std::function<void()> action,
                         const QString& tooltip) {
    auto* chip = new Chip(
        title, smart ? Chip::Style::smart() : Chip::Style::plain(false), std::nullopt, true, false,
        [action = std::move(action)] {
            if (action) action();
        },
        this);
    chip->setAccessibleName(title);
    if (!tooltip.isEmpty()) chip->setToolTip(tooltip);
    row->addWidget(chip);
    chips_.push_back(chip);
    return chip;
}

std::vector<Chip*> AlertView::chips() const {
    std::vector<Chip*> out;
    for (const QPointer<Chip>& chip : chips_)
        if (chip) out.push_back(chip);
    return out;
}

void AlertView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    Look::paintCard(painter, QRectF(rect()), kRadius, light_, opaque_);
}
