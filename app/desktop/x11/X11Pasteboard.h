#pragma once
// The X11 CLIPBOARD selection: another client's contents read on a connection of our own,
// each answer awaited for a short time only; our own through Qt's clipboard; the change
// count from XFixes owner changes.

#include "desktop/Pasteboard.h"
#include "desktop/x11/X11Selections.h"

#include <chrono>
#include <memory>

class X11Pasteboard : public Pasteboard {
  public:
    X11Pasteboard() = default;

    // How long one conversion, and a whole snapshot, may wait for the owner.
    static constexpr std::chrono::milliseconds perTarget{250};
    static constexpr std::chrono::milliseconds perSnapshot{1000};

    PasteSnapshot snapshot() override;
    void write(const PasteSnapshot& items) override;
    uint64_t changeCount() override;
    std::optional<QString> text() override;
    std::optional<QByteArray> data(const QString& type) override;
    QCoro::Task<PasteRead> snapshotOffMain() override;
    QCoro::Task<std::optional<QString>> textOffMain() override;

  private:
    // Whether the contents are to be read from another client over our own connection.
    bool foreign();
    // False while an owner that just left a request unanswered is given up on.
    bool worthAsking();
    void markSilent();
    X11Selection::Reader::Answer convert(const std::string& target, X11Selection::Deadline deadline);

    X11SelectionWatch watch_;
    std::unique_ptr<X11Selection::Reader> reader_;
    // The reader of the reads off the main thread, shared with those under way.
    struct OffMain;
    std::shared_ptr<OffMain> offMain_;
    // Counts our own writes too when XFixes is missing, so the count still moves.
    uint64_t ownWrites_ = 0;
    // When, and at which change count, the owner last failed to answer in time.
    std::optional<std::chrono::steady_clock::time_point> silentAt_;
    uint64_t silentCount_ = 0;
};
