#pragma once
// The clipboard history's runtime state: the change count it last saw, the search typed
// over the history, and the capture of each new owner's offer. The entries themselves are
// the model's `clips` setting, as the pinned ones are stored. Made and owned by shell/App; main
// thread only.

#include <QHash>
#include <QString>

#include <qcoro/qcorotask.h>

#include <cstdint>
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

    // From now on every change of the clipboard's owner is looked at: woken by the
    // desktop's notices, never by a timer of our own. Once; called by the model's start.
    void watchClipboard();

    // What the clipboard panel lists: the clips whose text holds the search (trimmed of
    // spaces and tabs of any script, full case folding in the user's language) in its first
    // 64 Ki characters, pinned first, each group newest first, at most nine.
    std::vector<Clip> shownClips() const;
    // Folded texts by clip id, kept between searches so that a key costs one scan.
    using Folds = QHash<QString, QString>;
    static std::vector<Clip> shownClips(const std::vector<Clip>& clips, const QString& search,
                                        Folds* folds = nullptr);
    // The controls of the clipboard panel (whose caller redraws after them). A picture
    // clip pasted into the front application; a text clip goes through the bar's replace.
    QCoro::Task<> pasteImage(QByteArray png);
    void togglePin(const Clip& clip);

    // Looks at the clipboard now; one look at a time, and a notice during a look asks
    // for another after it. Done when the look (and any asked for) is over.
    QCoro::Task<> checkClipboard();

  private:
    QCoro::Task<> checkOnce();

    BriselModel& model_;
    uint64_t lastClipChange_;
    QString clipSearch_;
    bool watching_ = false;
    bool checking_ = false;
    bool again_ = false;
    mutable Folds folds_;
};
