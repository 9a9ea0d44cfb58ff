#pragma once
// The offers of the fake clipboard: its first item's types and data, answered on a later
// turn of the event loop as a real owner does. A test calls notice() where an owner change
// reaches us.

#include "base/Wake.h"
#include "desktop/ClipboardOffers.h"
#include "desktop/fake/FakePasteboard.h"

class FakeClipboardOffers : public ClipboardOffers {
  public:
    explicit FakeClipboardOffers(FakePasteboard& board) : board(board) {}

    bool available() const override { return true; }
    QCoro::Task<std::optional<QStringList>> types(std::chrono::milliseconds) override {
        co_await turn();
        typeReads++;
        if (silent) co_return std::nullopt;
        QStringList out;
        if (!board.items.empty())
            for (const auto& [type, data] : board.items.front().entries)
                out << type;
        co_return out;
    }
    QCoro::Task<std::optional<QByteArray>> read(QString type, Bound bound) override {
        co_await turn();
        reads << type;
        if (silent) co_return std::nullopt;
        auto data = board.data(type);
        if (data && data->size() > bound.most) co_return std::nullopt;
        co_return data;
    }

    void notice() { Q_EMIT ownerChanged(); }

    FakePasteboard& board;
    // An owner that never answers.
    bool silent = false;
    int typeReads = 0;
    QStringList reads;

  private:
    static QCoro::Task<> turn() {
        Wake wake;
        wake.after(std::chrono::milliseconds(0));
        co_await wake.next();
    }
};
