#include "desktop/FloatingPanel.h"

#include "desktop/PanelPlacement.h"

#include <QCursor>
#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPropertyAnimation>
#include <QRegion>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

QIcon FloatingPanel::unseenIcon() {
    static const QIcon icon = [] {
        QPixmap pixel(1, 1);
        pixel.fill(Qt::transparent);
        return QIcon(pixel);
    }();
    return icon;
}

FloatingPanel::FloatingPanel(PanelSystem& system)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::X11BypassWindowManagerHint | Qt::WindowDoesNotAcceptFocus |
                           Qt::NoDropShadowWindowHint),
      system_(system) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_X11DoNotAcceptFocus);
    // Without a compositor a translucent window shows black where it is clear.
    if (system.composites()) setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // The window manager never sees a panel, so it never shows its icon: one clear pixel of its
    // own keeps the application's icon (every listed size, over a megabyte) off the panel's
    // window, where Qt would otherwise send it at creation and at every change of theme.
    setWindowIcon(unseenIcon());
    windowId_ = uintptr_t(winId());
    system.panelCreated(windowId_);
}

FloatingPanel::~FloatingPanel() {
    animation_.stop();
    giveFocusBack();
    system_.panelDestroyed(windowId_);
}

void FloatingPanel::setKeyable(bool on) {
    keyableFlag_ = on;
    applyFocusPolicy();
    if (!on) giveFocusBack();
}

void FloatingPanel::applyFocusPolicy() {
    setAttribute(Qt::WA_X11DoNotAcceptFocus, !keyableFlag_);
    // On the native window, not the widget: changing a widget's flags hides it.
    if (QWindow* w = windowHandle()) w->setFlag(Qt::WindowDoesNotAcceptFocus, !keyableFlag_);
}

bool FloatingPanel::makeKey() {
    if (!keyableFlag_ || !isVisible()) return false;
    if (!holdsFocus_) system_.rememberFocus(this);
    holdsFocus_ = true;
    applyFocusPolicy();
    activateWindow();
    if (content_) content_->setFocus(Qt::ActiveWindowFocusReason);
    return true;
}

bool FloatingPanel::isKey() const {
    return isActiveWindow();
}

void FloatingPanel::giveFocusBack() {
    if (!holdsFocus_) return;
    holdsFocus_ = false;
    system_.restoreFocus(this);
}

QScreen* FloatingPanel::screenAt(QPointF point) {
    const QList<QScreen*> screens = QGuiApplication::screens();
    std::vector<QRectF> frames;
    std::optional<size_t> primary;
    for (qsizetype i = 0; i < screens.size(); ++i) {
        frames.push_back(QRectF(screens[i]->geometry()));
        if (screens[i] == QGuiApplication::primaryScreen()) primary = size_t(i);
    }
    auto index = PanelPlacement::screenAt(frames, point, QCursor::pos(), primary);
    return index ? screens[qsizetype(*index)] : nullptr;
}

void FloatingPanel::show(QWidget* view, QPointF p, std::optional<QRectF> r) {
    if (view && view != content_) {
        if (content_) {
            layout()->removeWidget(content_);
            content_->hide();
            content_->deleteLater();
        }
        content_ = view;
        layout()->addWidget(view);
        view->show();
    }
    const int margin = shadowed() ? kShadow : 0;
    layout()->setContentsMargins(margin, margin, margin, margin);
    layout()->activate();
    adjustSize();
    outline();
    const QSizeF fitting =
        content_ ? QSizeF(content_->sizeHint().expandedTo(content_->minimumSizeHint())) : QSizeF(size());
    QScreen* screen = screenAt(r ? r->center() : p);
    std::optional<QRectF> visible;
    if (screen) visible = QRectF(screen->availableGeometry());
    // The card is placed; the window around it holds the shadow.
    present(PanelPlacement::frame(fitting, p, r, visible).adjusted(-margin, -margin, margin, margin));
}

void FloatingPanel::present(QRectF target) {
    ++generation_;
    const QRect frame = target.toAlignedRect();
    animation_.stop();
    animation_.clear();
    if (isVisible() && windowOpacity() > 0.99) {
        setGeometry(frame);
        return;
    }
    if (!system_.animates()) {
        setWindowOpacity(1);
        setGeometry(frame);
        QWidget::show();
        applyFocusPolicy();
        raise();
        return;
    }
    setWindowOpacity(0);
    setGeometry(frame.translated(0, 6));
    QWidget::show();
    applyFocusPolicy();
    raise();
    auto* fade = new QPropertyAnimation(this, "windowOpacity");
    fade->setDuration(160);
    fade->setEndValue(1.0);
    fade->setEasingCurve(QEasingCurve::OutCubic);
    auto* rise = new QPropertyAnimation(this, "pos");
    rise->setDuration(160);
    rise->setEndValue(frame.topLeft());
    rise->setEasingCurve(QEasingCurve::OutCubic);
    animation_.addAnimation(fade);
    animation_.addAnimation(rise);
    animation_.start();
}

void FloatingPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    outline();
}

// Without a compositor nothing shows through the clear corners of a card, so the window
// itself takes the card's outline (Qt sets it as the window's X shape).
void FloatingPanel::outline() {
    const QVariant radius = content_ ? content_->property(kCardRadius) : QVariant();
    if (system_.composites() || !radius.isValid()) {
        if (!mask().isEmpty()) clearMask();
        return;
    }
    const double r = radius.toDouble();
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()), r, r);
    setMask(QRegion(card.toFillPolygon().toPolygon()));
}

std::optional<double> FloatingPanel::shadowed() const {
    const QVariant radius = content_ ? content_->property(kCardRadius) : QVariant();
    if (!radius.isValid() || !system_.composites()) return std::nullopt;
    return radius.toDouble();
}

// A soft shadow below the card, in the clear margin of the translucent window.
void FloatingPanel::paintEvent(QPaintEvent*) {
    const auto radius = shadowed();
    if (!radius || !content_) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF card = QRectF(content_->geometry()).translated(0, 3);
    for (int step = kShadow; step > 0; --step) {
        const double grow = step * 0.8;
        painter.setBrush(QColor(0, 0, 0, 7 + 2 * (kShadow - step) / 3));
        painter.drawRoundedRect(card.adjusted(-grow, -grow, grow, grow), *radius + grow, *radius + grow);
    }
}

void FloatingPanel::fadeOut() {
    if (!isVisible()) return;
    if (!system_.animates()) {
        orderOut();
        return;
    }
    const int g = generation_;
    animation_.stop();
    animation_.clear();
    auto* fade = new QPropertyAnimation(this, "windowOpacity");
    fade->setDuration(120);
    fade->setEndValue(0.0);
    animation_.addAnimation(fade);
    QPointer<FloatingPanel> self = this;
    connect(
        &animation_, &QAbstractAnimation::finished, this,
        [self, g] {
            // A presentation during the fade raised the generation: it keeps the panel.
            if (!self || self->generation_ != g) return;
            self->orderOut();
            self->setWindowOpacity(1);
        },
        Qt::SingleShotConnection);
    animation_.start();
}

void FloatingPanel::orderOut() {
    animation_.stop();
    giveFocusBack();
    hide();
}
