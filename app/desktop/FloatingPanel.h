#pragma once
// The borderless, always-on-top window that hosts the bar, the alert card and the undo
// toast beside the pointer. It never takes the keyboard focus unless its owner sets
// keyable and asks for it, and then gives the focus back to the window that had it.

#include "desktop/Panels.h"

#include <QParallelAnimationGroup>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <optional>

class FloatingPanel : public QWidget {
    Q_OBJECT
  public:
    explicit FloatingPanel(PanelSystem& system);
    ~FloatingPanel() override;

    bool keyable() const { return keyableFlag_; }
    void setKeyable(bool on);

    // Hosts the view (the panel takes it over), places the panel for point p clear of r
    // and presents it. A different view replaces the hosted one, which is deleted.
    void show(QWidget* view, QPointF p, std::optional<QRectF> r = std::nullopt);
    void fadeOut();
    // Hides at once, without a fade.
    void orderOut();
    // Takes the keyboard focus; refused (false) unless keyable.
    bool makeKey();
    bool isKey() const;

    QWidget* hosted() const { return content_; }
    // The screen a point is on, by the panel placement's rule; nullptr without screens.
    static QScreen* screenAt(QPointF point);
    // One clear pixel: the icon of a window whose icon nobody sees, so that Qt does not send
    // it the application's (every listed size, over a megabyte).
    static QIcon unseenIcon();

    // The property a hosted card sets to its corner radius (a double), so that without a
    // compositor the window takes the card's rounded outline.
    static constexpr const char* kCardRadius = "cardRadius";
    // With a compositor the window is this much larger than the card on every side, for
    // the card's shadow.
    static constexpr int kShadow = 12;

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void present(QRectF target);
    void outline();
    // The card's corner radius when it is drawn with a shadow (a compositor shows it).
    std::optional<double> shadowed() const;
    void applyFocusPolicy();
    void giveFocusBack();

    PanelSystem& system_;
    bool keyableFlag_ = false;
    bool holdsFocus_ = false;
    int generation_ = 0;
    uintptr_t windowId_ = 0;
    QPointer<QWidget> content_;
    QParallelAnimationGroup animation_;
};
