#pragma once
// The region picker of screen text: every screen frozen first, then one overlay window on
// each showing its picture with a crosshair and a rubber band. Escape or a right click
// cancels; keyboard and pointer are grabbed, retried while another grab (the hot key's own,
// until its key is released) is still held.

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class CaptureOverlay : public QObject {
    Q_OBJECT
  public:
    CaptureOverlay();
    ~CaptureOverlay() override;

    // The picked region of the frozen screens, or none when cancelled.
    static QCoro::Task<std::optional<QImage>> pick();

    // What the user chose; set once finished() was sent.
    const std::optional<QImage>& result() const { return result_; }
    // The overlay windows, one per screen.
    std::vector<QWidget*> windows() const;

    // Called by the windows.
    void finish(std::optional<QImage> picked);

  Q_SIGNALS:
    void finished();

  private:
    void grab();

    std::vector<std::unique_ptr<QWidget>> views_;
    std::optional<QImage> result_;
    bool done_ = false;
    QTimer grabTimer_;
    int grabTries_ = 0;
};
