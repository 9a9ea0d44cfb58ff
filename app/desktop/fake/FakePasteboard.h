#pragma once
// An in-memory clipboard for headless tests. The fake keystroke backend only records keys:
// a test stands in for the front application by calling own() itself.

#include "desktop/Pasteboard.h"

class FakePasteboard : public Pasteboard {
  public:
    PasteSnapshot snapshot() override {
        ++snapshots;
        return items;
    }
    void write(const PasteSnapshot& newItems) override {
        items = newItems;
        ++count;
        othersOwn = false;
        writes.push_back(newItems);
    }
    uint64_t changeCount() override { return count; }
    std::optional<QString> text() override {
        ++textReads;
        if (auto d = data(QStringLiteral("text/plain"))) return QString::fromUtf8(*d);
        return std::nullopt;
    }
    std::optional<QByteArray> data(const QString& type) override {
        if (items.empty()) return std::nullopt;
        // Like xclip, which gives its data for whatever type it is asked.
        if (answersEveryType && !items.front().entries.empty()) return items.front().entries.front().second;
        return items.front().data(type);
    }

    QCoro::Task<PasteRead> selectionOffMain() override { co_return PasteRead{selection, true}; }
    void writeSelection(const PasteSnapshot& newItems) override {
        selection = newItems;
        selectionOurs = !newItems.empty();
        selectionWrites.push_back(newItems);
    }
    bool ownsSelection() override { return selectionOurs; }

    // What another application does when it takes the clipboard.
    void own(PasteSnapshot newItems) {
        items = std::move(newItems);
        ++count;
        othersOwn = true;
    }
    // A copy by an application that may own the clipboard already: as Tk does, it then
    // changes its contents without taking it anew, so no owner change shows.
    void copyBy(PasteSnapshot newItems) {
        if (!othersOwn) return own(std::move(newItems));
        items = std::move(newItems);
    }

    PasteSnapshot items;
    uint64_t count = 0;
    // Another application owns the contents (else we do).
    bool othersOwn = true;
    bool answersEveryType = false;
    int snapshots = 0;
    int textReads = 0;
    std::vector<PasteSnapshot> writes;
    // PRIMARY: its items, whether we own it, what we wrote there.
    PasteSnapshot selection;
    bool selectionOurs = false;
    std::vector<PasteSnapshot> selectionWrites;
};
