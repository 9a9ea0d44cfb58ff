#include "bar/ClipPanel.h"

#include "model/BriselModel.h"

ClipPanel::ClipPanel(BriselModel& model, QWidget* parent) : QWidget(parent), model_(model) {}

void ClipPanel::draw(const BarState&) {}
