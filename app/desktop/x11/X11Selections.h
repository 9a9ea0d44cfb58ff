#pragma once
// Owner changes of the PRIMARY, CLIPBOARD and drag-and-drop selections, seen through XFixes on a
// connection of our own, and bounded reads of what a selection's owner offers.

#include <QByteArray>
#include <QObject>
#include <QSocketNotifier>

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct _XDisplay;
struct xcb_connection_t;
namespace XToolkit {
class Atoms;
}

class X11SelectionWatch : public QObject {
    Q_OBJECT
  public:
    enum Watched : unsigned { primaryAndClipboard = 1, drag = 2 };
    // Without a display or XFixes, available() is false and the counts stay 0. Only the
    // selections asked for are watched, so that others wake nobody.
    explicit X11SelectionWatch(unsigned watched = primaryAndClipboard);
    ~X11SelectionWatch() override;

    bool available() const { return display_ != nullptr; }
    // Owner changes seen so far; takes in the events the server has sent up to now.
    uint64_t primaryChanges();
    uint64_t clipboardChanges();
    // Of XdndSelection, which every drag source takes when a drag begins.
    uint64_t dragChanges();
    // The last owner change of PRIMARY seen: the new owner (0 when none) and the server's
    // time of the change, on the clock input events carry.
    struct Taken {
        uint32_t owner = 0;
        uint32_t time = 0;
    };
    std::optional<Taken> primaryTaken();

  Q_SIGNALS:
    // The CLIPBOARD selection has a new owner (or none); sent from the event loop only.
    void clipboardChanged();

  private:
    void sync();
    void drain();

    _XDisplay* display_ = nullptr;
    int eventBase_ = 0;
    unsigned long primaryAtom_ = 0, clipboardAtom_ = 0, dragAtom_ = 0;
    uint64_t primary_ = 0, clipboard_ = 0, drags_ = 0;
    std::optional<Taken> lastPrimary_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

namespace X11Selection {

using Deadline = std::chrono::steady_clock::time_point;

// Asks a selection's owner for its data on a connection of our own, waiting for each answer
// only until a deadline, so that an owner that is stopped or hung cannot freeze us. Not for
// a selection our own process owns from the calling thread: that answer would never come.
class Reader {
  public:
    Reader();
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    bool connected() const { return window_ != 0; }

    enum class Outcome { answered, refused, unanswered };
    struct Answer {
        Outcome outcome = Outcome::refused;
        // The type the owner gave its data (an atom's name) and the data itself.
        std::string type;
        QByteArray data;
    };
    // The selection converted to one target; large data sent in increments is followed.
    // Data longer than `most` bytes is refused, and no more of it is read; with `cut`, its
    // first `most` bytes are the answer instead.
    Answer convert(const char* selection, const std::string& target, Deadline deadline,
                   qsizetype most = qsizetype(1) << 26, bool cut = false);
    // A real owner offers tens of targets; past this many the rest are not read.
    static constexpr size_t kMostTargets = 1024;
    // The names of the first targets the owner offers, all asked of the server at once and
    // awaited no longer than the deadline; empty when it gave none.
    std::vector<std::string> targets(const char* selection, Deadline deadline, Outcome* outcome = nullptr);

  private:
    // Reads the property the owner wrote and deletes it, which also asks for the next
    // increment; the type is 0 when there was none.
    std::optional<std::pair<uint32_t, QByteArray>> takeProperty(qsizetype most, bool cut);

    xcb_connection_t* connection_ = nullptr;
    std::unique_ptr<XToolkit::Atoms> atom_;
    uint32_t window_ = 0;
    // Each request names the next of these, so that a late answer to an earlier request
    // (which names that one's property) is not taken for the current one's.
    std::array<uint32_t, 8> properties_{};
    size_t turn_ = 0;
    uint32_t property_ = 0; // the current request's
};

// The UTF-8 text of the PRIMARY selection, asked of its owner on a connection of our own;
// absent when there is no owner, no text, or no answer within the time-out. Of a longer
// text only the first `mostBytes` bytes are read (the last character may be cut). Blocks
// the calling thread for at most the time-out; for use off the main thread.
std::optional<std::string> primaryText(std::chrono::milliseconds timeout, qsizetype mostBytes);

} // namespace X11Selection
