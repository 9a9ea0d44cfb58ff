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

std::vector<Clip> ClipboardHistory::shownClips() const {
    return shownClips(model_.clips(), clipSearch_);
}

std::vector<Clip> ClipboardHistory::shownClips(const std::vector<Clip>& clips, const QString& search) {
    qsizetype from = 0, to = search.size();
    while (from < to && (search[from] == u' ' || search[from] == u'\t')) ++from;
    while (to > from && (search[to - 1] == u' ' || search[to - 1] == u'\t')) --to;
    const QString needle = search.mid(from, to - from);
    std::vector<Clip> out;
    for (const bool pinned : {true, false})
        for (const Clip& clip : clips) {
            if (out.size() == 9) return out;
            if (clip.pinned != pinned) continue;
            if (!needle.isEmpty() && !(clip.text && clip.text->contains(needle, Qt::CaseInsensitive))) continue;
            out.push_back(clip);
        }
    return out;
}
