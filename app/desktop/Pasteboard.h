#pragma once
// The general clipboard as items of typed data with a change count. X11 CLIPBOARD has one
// item at most; the list keeps the shape of pasteboards that hold several.

#include <QByteArray>
#include <QImage>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>
#include <utility>
#include <vector>

struct PasteItem {
    // Every type of the item with its data, in the owner's order.
    std::vector<std::pair<QString, QByteArray>> entries;
    // A decoded image offered besides the entries, so that the toolkit can serve it in
    // whatever image format the target asks for.
    QImage image;

    std::optional<QByteArray> data(const QString& type) const;
    bool operator==(const PasteItem& other) const { return entries == other.entries && image == other.image; }
};

using PasteSnapshot = std::vector<PasteItem>;

// A snapshot, and whether it holds all the owner offered: one that stopped answering
// leaves what was read before.
struct PasteRead {
    PasteSnapshot items;
    bool complete = true;
};

class Pasteboard {
  public:
    virtual ~Pasteboard() = default;
    // Deep copy of every type of every item; promised data is fetched now.
    virtual PasteSnapshot snapshot() = 0;
    // Clears the clipboard and writes the items (an empty list leaves it empty).
    virtual void write(const PasteSnapshot& items) = 0;
    // Grows by at least one with every change of owner, ours included.
    virtual uint64_t changeCount() = 0;
    // The plain text on the clipboard, if any.
    virtual std::optional<QString> text() = 0;
    // The data of one type of the first item, without copying the others.
    virtual std::optional<QByteArray> data(const QString& type) = 0;

    // As snapshot() and text(), but another client is asked away from the main thread, so
    // that a slow owner cannot freeze it.
    virtual QCoro::Task<PasteRead> snapshotOffMain() { co_return PasteRead{snapshot(), true}; }
    virtual QCoro::Task<std::optional<QString>> textOffMain() { co_return text(); }

    // The PRIMARY selection, for a paste into a program that pastes only that: read as
    // snapshotOffMain reads, written as write() writes (an empty list lets it go), and
    // whether it is still ours.
    virtual QCoro::Task<PasteRead> selectionOffMain() { co_return PasteRead{}; }
    virtual void writeSelection(const PasteSnapshot& items) { (void)items; }
    virtual bool ownsSelection() { return false; }
};
