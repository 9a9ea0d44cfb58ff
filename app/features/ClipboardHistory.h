#pragma once
// The clipboard history's runtime state: the poll and the change count it last saw, and
// the search typed over the history. The entries themselves are the model's `clips`
// setting, as the pinned ones are stored. Owned by the model; main thread only.

#include <QString>
#include <QTimer>

#include <cstdint>
#include <memory>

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

  private:
    BriselModel& model_;
    uint64_t lastClipChange_;
    QString clipSearch_;
    std::unique_ptr<QTimer> clipTimer_;
};
