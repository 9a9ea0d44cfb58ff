#include "features/ClipboardHistory.h"

#include "desktop/Pasteboard.h"
#include "model/BriselModel.h"

ClipboardHistory::ClipboardHistory(BriselModel& model)
    // So that the history does not record what was copied before we started.
    : model_(model), lastClipChange_(model.services().pasteboard->changeCount()) {}

ClipboardHistory::~ClipboardHistory() = default;

void ClipboardHistory::setClipSearch(QString value) {
    model_.assign("clipSearch", clipSearch_, std::move(value));
}
