#pragma once
// The clipboard sub-panel of the bar: the search line, a hint, and one row per shown clip.
// Long-lived, owned by the bar view, so that the search field keeps its text and cursor
// across renders.

#include <QWidget>

#include "model/BarState.h"

class BriselModel;

class ClipPanel : public QWidget {
  public:
    ClipPanel(BriselModel& model, QWidget* parent);

    // Shows the panel for `state` (the bar view shows it only while the clips panel is open).
    void draw(const BarState& state);

  private:
    BriselModel& model_;
};
