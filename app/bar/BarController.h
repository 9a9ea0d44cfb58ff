#pragma once
// The bar's runtime state and, as they land, its operations (show, render, hide,
// barActions, perform...): what it shows, where, the key focus, the AI request in flight,
// and the three floating panels (the bar, Claude Code's alert card, the undo toast).
// Owned by the model; main thread only.

#include <QPointF>
#include <QRectF>
#include <QString>
#include <QTimer>
#include <QUuid>

#include <memory>
#include <optional>

#include "desktop/FloatingPanel.h"
#include "desktop/KeyTap.h"
#include "model/BarState.h"
#include "text/Instant.h"

class BriselModel;

class BarController {
  public:
    explicit BarController(BriselModel& model);
    ~BarController();
    BarController(const BarController&) = delete;
    BarController& operator=(const BarController&) = delete;

    // The start value of lastRender: long past, yet now - lastRender still fits (from
    // Instant::min() it overflows).
    static inline const Instant distantPast = Instants::fromUnixSeconds(-62135596800.0);

    // What the bar shows; none while it is hidden.
    const std::optional<BarState>& state() const { return state_; }
    // When the bar was last drawn.
    Instant lastRender() const { return lastRender_; }

    // Fixed for the model's life.
    FloatingPanel& panel() const { return *panel_; }
    FloatingPanel& alertPanel() const { return *alertPanel_; }
    FloatingPanel& toastPanel() const { return *toastPanel_; }

    // Observable: a pinned bar stays when the user switches applications.
    bool pinned() const { return pinned_; }
    void setPinned(bool value);
    // Observable: the question typed into the bar's ask field.
    const QString& askText() const { return askText_; }
    void setAskText(QString value);

    // Reached from the hot keys and the key tap.
    void showFromShortcut();
    void captureScreenText();
    bool handleKey(const KeyTap::Press& press);

  private:
    BriselModel& model_;
    const std::unique_ptr<FloatingPanel> panel_;
    const std::unique_ptr<FloatingPanel> alertPanel_;
    const std::unique_ptr<FloatingPanel> toastPanel_;
    std::unique_ptr<QTimer> toastTimer_;

    std::optional<BarState> state_;
    // Where the bar was asked to appear, and the selection's rectangle when known.
    QPointF anchor_;
    std::optional<QRectF> selectionRect_;
    std::optional<int> focus_;
    std::optional<QUuid> aiRequest_;
    // A sub-panel to open once the bar is shown.
    std::optional<QString> openRequest_;
    Instant lastRender_ = distantPast;
    bool pinned_ = false;
    QString askText_;
};
