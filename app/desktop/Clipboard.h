#pragma once
// Borrows the user's clipboard for a moment and gives it back unchanged: a synthetic copy
// reads a selection that accessibility cannot report, a synthetic paste puts text or an
// image into the front application. One borrower at a time: later operations wait their
// turn, so none of them snapshots another's content. That holds only while every borrower
// shares one object: the platform holds exactly one.

#include "desktop/Keystroke.h"
#include "desktop/Pasteboard.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

class Clipboard : public QObject {
    Q_OBJECT
  public:
    // Written beside our own pasted content so clipboard histories skip it.
    static inline const QString transient = QStringLiteral("application/x-brisel-transient");
    // The concealed marker of Linux password managers (value "secret"), and the one of
    // the macOS convention, which some cross-platform managers write as well.
    static inline const QString passwordManagerHint = QStringLiteral("x-kde-passwordManagerHint");
    static inline const QString concealedType = QStringLiteral("org.nspasteboard.ConcealedType");

    // The application's waits; the fake platform, whose clipboard and keys answer at once,
    // shortens them.
    struct Timings {
        // A copy is looked for this many times this often after the chord.
        std::chrono::milliseconds pollInterval{50};
        int polls = 12;
        // After the paste chord, before the user's clipboard is put back.
        std::chrono::milliseconds pasteWait{500};
        // How long after a fruitless copy we keep watching for a copy that lands late,
        // so that it can be undone instead of replacing the user's clipboard.
        std::chrono::milliseconds lateWindow{1000};
    };

    // Both must outlive the clipboard; the keys are the copy and paste chords it sends.
    Clipboard(Pasteboard& board, Keystroke& keys, QObject* parent = nullptr);
    Clipboard(Pasteboard& board, Keystroke& keys, Timings timings, QObject* parent = nullptr);

    // True while an operation runs or waits for its turn.
    bool busy() const { return depth_ > 0; }
    // The change count right after our own last restore; -1 before the first.
    int64_t ownChange() const { return ownChangeCount_; }

    PasteSnapshot snapshot() { return board_.snapshot(); }
    // Whether the items hold a password manager's concealed item: its type among the
    // offered ones, or the hint with the value "secret".
    static bool concealed(const PasteSnapshot& items);

    // Sends the copy chord and gives what it copied; the user's clipboard is put back in
    // any case. `target`, asked right before the chord, says whether the window in front is
    // still the one to copy from (the borrow may have waited); false sends nothing.
    QCoro::Task<std::optional<QString>> copySelection(std::function<bool()> target = {});
    QCoro::Task<> insert(QString text);
    // Runs `step` once the turn is ours, then waits `settle` and pastes; a step that gives
    // false (the window changed meanwhile) cancels the paste. true when pasted.
    QCoro::Task<bool> insert(QString text, std::function<bool()> step, std::chrono::milliseconds settle);
    QCoro::Task<> insertImage(QByteArray png);
    // Leaves `text` on the clipboard, in turn after every borrow before it (a borrow that
    // restores the user's clipboard afterwards cannot overwrite it).
    QCoro::Task<> copy(QString text);
    // The clipboard's plain text, read in turn.
    QCoro::Task<std::optional<QString>> text();

  Q_SIGNALS:
    void released();

  private:
    QCoro::Task<> acquire();
    void release();
    void restore(const PasteSnapshot& items);
    QCoro::Task<bool> paste(PasteItem content, std::function<bool()> step = {},
                            std::chrono::milliseconds settle = {});
    QCoro::Task<> undoLateCopy(PasteSnapshot saved, uint64_t before);

    Pasteboard& board_;
    Keystroke& keys_;
    Timings timings_;
    int depth_ = 0;
    int64_t ownChangeCount_ = -1;
    uint64_t nextTicket_ = 0;
    uint64_t serving_ = 0;
};
