#pragma once
// Owner changes of the PRIMARY and CLIPBOARD selections, seen through XFixes on a
// connection of our own, and a bounded read of a selection's text.

#include <QObject>
#include <QSocketNotifier>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

struct _XDisplay;

class X11SelectionWatch : public QObject {
    Q_OBJECT
  public:
    // Without a display or XFixes, available() is false and the counts stay 0.
    X11SelectionWatch();
    ~X11SelectionWatch() override;

    bool available() const { return display != nullptr; }
    // Owner changes seen so far; takes in the events the server has sent up to now.
    uint64_t primaryChanges();
    uint64_t clipboardChanges();

  private:
    void sync();
    void drain();

    _XDisplay* display = nullptr;
    int eventBase = 0;
    unsigned long primaryAtom = 0, clipboardAtom = 0;
    uint64_t primary = 0, clipboard = 0;
    std::unique_ptr<QSocketNotifier> notifier;
};

namespace X11Selection {

// The UTF-8 text of the PRIMARY selection, asked of its owner on a connection of our own;
// absent when there is no owner, no text, or no answer within the time-out. Blocks the
// calling thread for at most the time-out; for use off the main thread.
std::optional<std::string> primaryText(std::chrono::milliseconds timeout);

} // namespace X11Selection
