/*
 * Lets the user drag a region over still pictures of the screens and hands back that part as an
 * image. The constructor grabs the pictures, shows one view for each and starts trying for the
 * input grabs. A view turns mouse and key events into a band, and reports to its owner through
 * finish(), with an image or with none. finish() lets the grabs go, hides the views and emits the
 * signal that wakes pick(), whose coroutine frame holds the overlay until then.
 */
#include "features/CaptureOverlay.h"

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QWindow>

#include "base/Wake.h"

namespace {

// One screen's frozen picture and the band dragged over it.
class ShotView : public QWidget {
  public:
    ShotView(CaptureOverlay& owner, QScreen* screen, QPixmap shot)
        : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                               Qt::X11BypassWindowManagerHint | Qt::Tool),
          owner_(owner), shot_(std::move(shot)) {
        setAttribute(Qt::WA_ShowWithoutActivating, false);
        setAccessibleName(QStringLiteral("Screen text capture"));
        setCursor(Qt::CrossCursor);
        setMouseTracking(true);
        setGeometry(screen->geometry());
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.drawPixmap(rect(), shot_);
        p.fillRect(rect(), QColor(0, 0, 0, 90));
        if (!band().isEmpty()) {
            // The band shows the picture as it is, framed.
            const qreal dpr = shot_.devicePixelRatio();
            const QRect b = band();
            // The band is in window coordinates, the picture in device pixels: at a ratio of 2, a
            // band at (100, 50) of 200 × 80 shows the picture's (200, 100) of 400 × 160.
            p.drawPixmap(b, shot_, QRectF(b.topLeft() * dpr, b.size() * dpr));
            p.setPen(QPen(QColor(255, 255, 255), 1));
            p.drawRect(b.adjusted(0, 0, -1, -1));
        }
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::RightButton) return owner_.finish(std::nullopt);
        if (e->button() != Qt::LeftButton) return;
        from_ = to_ = clamped(e->position().toPoint());
        dragging_ = true;
        update();
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (!dragging_) return;
        to_ = clamped(e->position().toPoint());
        update();
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton || !dragging_) return;
        to_ = clamped(e->position().toPoint());
        dragging_ = false;
        // Both corners belong to the band: a click gives 1 × 1, and a drag right from x = 10 to 12
        // is 3 wide, just enough.
        const QRect b = band();
        // A click is no region.
        if (b.width() < 3 || b.height() < 3) return owner_.finish(std::nullopt);
        const qreal dpr = shot_.devicePixelRatio();
        owner_.finish(shot_.copy(QRectF(b.topLeft() * dpr, b.size() * dpr).toRect()).toImage());
    }
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Escape) owner_.finish(std::nullopt);
    }

  private:
    QRect band() const { return QRect(from_, to_).normalized(); }
    QPoint clamped(QPoint at) const {
        return {std::clamp(at.x(), 0, width()), std::clamp(at.y(), 0, height())};
    }

    CaptureOverlay& owner_;
    QPixmap shot_;
    QPoint from_, to_;
    bool dragging_ = false;
};

} // namespace

CaptureOverlay::CaptureOverlay() {
    // Every screen is frozen before any overlay is shown, so no overlay is in a picture.
    std::vector<std::pair<QScreen*, QPixmap>> shots;
    for (QScreen* screen : QGuiApplication::screens())
        shots.emplace_back(screen, screen->grabWindow(0));
    for (auto& [screen, shot] : shots) {
        auto view = std::make_unique<ShotView>(*this, screen, std::move(shot));
        view->show();
        view->raise();
        views_.push_back(std::move(view));
    }
    grabTimer_.setInterval(50);
    connect(&grabTimer_, &QTimer::timeout, this, [this] { grab(); });
    grab();
}

CaptureOverlay::~CaptureOverlay() = default;

std::vector<QWidget*> CaptureOverlay::windows() const {
    std::vector<QWidget*> out;
    for (const auto& v : views_)
        out.push_back(v.get());
    return out;
}

// Tries for both grabs at once and, while either fails, again every 50 ms. The target is chosen
// anew on each try, since the pointer may have moved to another screen.
void CaptureOverlay::grab() {
    if (done_ || views_.empty()) return;
    // The overlay under the pointer takes both grabs; the others still answer clicks.
    QWidget* target = views_.front().get();
    for (const auto& v : views_)
        if (v->geometry().contains(QCursor::pos())) target = v.get();
    QWindow* window = target->windowHandle();
    const bool keys = window && window->setKeyboardGrabEnabled(true);
    const bool pointer = window && window->setMouseGrabEnabled(true);
    if (keys && pointer) {
        grabTimer_.stop();
        return;
    }
    // The hot key's own grab lasts until its key is let go: a few seconds at most.
    if (++grabTries_ < 60)
        grabTimer_.start();
    else
        grabTimer_.stop();
}

// Only the first call counts, so a later click or Escape cannot replace the result. The result is
// stored before the signal, for whoever reads it then.
void CaptureOverlay::finish(std::optional<QImage> picked) {
    if (done_) return;
    done_ = true;
    grabTimer_.stop();
    result_ = std::move(picked);
    // Tries may have grabbed on different windows, so every one lets go. The views are hidden, not
    // deleted, because the call comes from one's own event handler.
    for (const auto& v : views_) {
        if (QWindow* w = v->windowHandle()) {
            w->setKeyboardGrabEnabled(false);
            w->setMouseGrabEnabled(false);
        }
        v->hide();
    }
    Q_EMIT finished();
}

QCoro::Task<std::optional<QImage>> CaptureOverlay::pick() {
    CaptureOverlay overlay;
    Wake wake;
    wake.on(&overlay, &CaptureOverlay::finished);
    // The flag decides, not the wake-up itself: a wake before finish() just waits again.
    while (!overlay.done_)
        co_await wake.next();
    co_return overlay.result_;
}
