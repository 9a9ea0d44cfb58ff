#pragma once
// The roads by which a selection reaches the bar: the mouse (down point, the probe read at
// mouse-down, the marks a drag is compared with, the settle check) and the keyboard (the
// key tap and what was typed), with the Accessibility trust poll that waits for both.
// Owned by the model; main thread only.

#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

#include "desktop/KeyTap.h"
#include "desktop/MouseMonitor.h"

class BriselModel;

class SelectionRoads {
  public:
    explicit SelectionRoads(BriselModel& model);
    ~SelectionRoads();
    SelectionRoads(const SelectionRoads&) = delete;
    SelectionRoads& operator=(const SelectionRoads&) = delete;

    // Starts the key tap once the process may watch keys; harmless when one runs.
    void startKeyTap();
    // The running key tap, if any.
    const KeyTap* keyTap() const { return keyTap_.get(); }

  private:
    BriselModel& model_;
    std::vector<std::unique_ptr<MouseMonitor>> monitors_;
    std::unique_ptr<KeyTap> keyTap_;
    std::unique_ptr<QTimer> trustTimer_;

    // At mouse-down: where, the selection and the role under the pointer (read while the
    // drag goes on), the selection before it, the front window and the drag count.
    QPointF downAt_;
    std::optional<QCoro::Task<std::pair<std::optional<QString>, std::optional<QString>>>> downProbe_;
    std::optional<QString> selectionAtDown_;
    std::optional<QRect> windowAtDown_;
    uint64_t dragCountAtDown_ = 0;
    // Reads the selection again once a keyboard selection has settled.
    std::unique_ptr<QTimer> selectionCheck_;
    // The keys typed since the last word break, for the snippets.
    QString typed_;
};
