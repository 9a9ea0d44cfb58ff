#pragma once
// The clipboard history's runtime state: the change count it last saw, the search typed
// over the history, and the capture of each new owner's offer. The entries themselves are
// the model's `clips` setting, as the pinned ones are stored. Made and owned by shell/App; main
// thread only.

#include <QHash>
#include <QLocale>
#include <QString>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "base/Lifetime.h"
#include "features/BarClips.h"
#include "model/Clip.h"

class BriselModel;
class Clipboard;
class ClipboardOffers;
class Clock;
class Log;
class Pasteboard;
class SoundCue;

class ClipboardHistory : public BarClips {
  public:
    struct Context {
        // The clips and keepClipboardHistory, read and written; the search's notice.
        BriselModel& model;
        // The change count, what the owners offer, and our own copies and pastes.
        Pasteboard& pasteboard;
        ClipboardOffers& offers;
        Clipboard& clipboard;
        SoundCue& cue;
        Clock& clock;
        Log& log;
    };
    explicit ClipboardHistory(Context context);
    ~ClipboardHistory();
    ClipboardHistory(const ClipboardHistory&) = delete;
    ClipboardHistory& operator=(const ClipboardHistory&) = delete;

    // The pasteboard's change count the history last saw.
    uint64_t lastClipChange() const { return lastClipChange_; }

    // Observable: the search typed over the history.
    const QString& clipSearch() const override { return clipSearch_; }
    void setClipSearch(QString value) override;
    // Told when a search's answer is in, so that whoever shows the panel draws it.
    void onAnswered(std::function<void()> answered) { draw_ = std::move(answered); }

    // From now on every change of the clipboard's owner is looked at: woken by the
    // desktop's notices, never by a timer of our own. Once; called by the model's start.
    void watchClipboard();

    // What the clipboard panel lists: the clips whose text holds the search (trimmed of
    // spaces and tabs of any script, full case folding in the user's language) in its first
    // 64 Ki characters, pinned first, each group newest first, at most nine. A search runs
    // off the main thread: until its answer for the current search and clips is in, the
    // clips listed before stay, and the bar is drawn again when it comes.
    std::vector<Clip> shownClips() override;
    // Whether shownClips() gives the answer for the current search and clips.
    bool answered() const;
    // Folded texts by clip id, kept between searches so that a key costs one scan.
    using Folds = QHash<QString, QString>;
    static std::vector<Clip> shownClips(const std::vector<Clip>& clips, const QString& search,
                                        Folds* folds = nullptr, const QLocale& locale = QLocale());
    // The controls of the clipboard panel (whose caller redraws after them). A picture
    // clip pasted into the front application; a text clip goes through the bar's replace.
    QCoro::Task<> pasteImage(QByteArray png) override;
    void togglePin(const Clip& clip) override;

    // Looks at the clipboard now; one look at a time, and a notice during a look asks
    // for another after it. Done when the look (and any asked for) is over.
    QCoro::Task<> checkClipboard();

  private:
    // What a search's answer was for: the search and the clips, by id and pin.
    struct Asked {
        QString search;
        std::vector<std::pair<QString, bool>> clips;
        bool operator==(const Asked&) const = default;
    };
    Asked asked() const;
    // One search at a time; the newest search and clips win once it is over.
    QCoro::Task<> search();
    QCoro::Task<> checkOnce();

    Context c_;
    uint64_t lastClipChange_;
    QString clipSearch_;
    std::function<void()> draw_;
    bool watching_ = false;
    bool checking_ = false;
    bool again_ = false;
    // Lent to the search under way.
    Folds folds_;
    bool searching_ = false;
    std::optional<Asked> answered_;
    std::vector<Clip> shown_;
    // Ends first: nothing that runs later reaches a half-destroyed history.
    Lifetime life_;
};
