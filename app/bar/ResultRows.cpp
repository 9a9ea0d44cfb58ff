#include "bar/ResultRows.h"

#include "model/BriselModel.h"

ResultRows::ResultRows(BriselModel& model, QWidget* parent) : QWidget(parent), model_(model) {}

void ResultRows::draw(const BarState& state) {
    setVisible(!state.results.empty());
}
