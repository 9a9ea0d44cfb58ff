#pragma once
// The clipboard history's runtime state: the poll and the change count it last saw, and
// the search typed over the history. The entries themselves are the model's `clips`
// setting, as the pinned ones are stored. Owned by the model; main thread only.

#include <QString>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <vector>

#include "model/Clip.h"

class BriselModel;

class ClipboardHistory {
  public:
    explicit ClipboardHistory(BriselModel& model);
    ~ClipboardHistory();
    ClipboardHistory(const ClipboardHistory&) = delete;
    ClipboardHistory& operator=(const ClipboardHistory&) = delete;

    // The pasteboard's change count the history last saw.
    uint64_t lastClipChange() const { return lastClipChange_; }

    // Observable: the search typed over the history.
    const QString& clipSearch() const { return clipSearch_; }
    void setClipSearch(QString value);

    // What the clipboard panel lists: the clips whose text holds the search (trimmed of
    // spaces and tabs, case ignored), pinned first, each group newest first, at most nine.
    std::vector<Clip> shownClips() const;
    static std::vector<Clip> shownClips(const std::vector<Clip>& clips, const QString& search);
    // The controls of the clipboard panel.
    void paste(const Clip& clip);
    void togglePin(const Clip& clip);
    // Opens the clipboard panel on the bar, or closes it when open.
    void showClipboard();

  private:
    BriselModel& model_;
    uint64_t lastClipChange_;
    QString clipSearch_;
    std::unique_ptr<QTimer> clipTimer_;
};
