#pragma once
// The rows under the bar's first row and sub-panel: one per result of the state (short,
// long or add rows). Long-lived, owned by the bar view, redrawn in place at every render.

#include <QWidget>

#include "model/BarState.h"

class BriselModel;

class ResultRows : public QWidget {
  public:
    ResultRows(BriselModel& model, QWidget* parent);

    // Shows the rows of `state.results`; hidden when there are none.
    void draw(const BarState& state);

  private:
    BriselModel& model_;
};
