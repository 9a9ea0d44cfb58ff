#pragma once
// The CLIPBOARD selection's offers: XFixes owner-change notices (the server wakes us, no
// timer does), and reads on a connection of our own, on a pool thread, one at a time. Our
// own contents are read the same way: Qt serves them from the main thread, which is free
// while a read waits. Its clipboard is never asked, since it converts another client's
// offer on the main thread, and may think itself the owner after it has lost.

#include "desktop/ClipboardOffers.h"

#include <memory>

class X11SelectionWatch;

class X11ClipboardOffers : public ClipboardOffers {
  public:
    X11ClipboardOffers();
    ~X11ClipboardOffers() override;

    bool available() const override;
    QCoro::Task<std::optional<QStringList>> types(std::chrono::milliseconds wait) override;
    QCoro::Task<std::optional<QByteArray>> read(QString type, Bound bound) override;

    struct Worker;

  private:
    std::unique_ptr<X11SelectionWatch> watch_;
    // Shared with the reads under way, which may outlive us by their deadline.
    std::shared_ptr<Worker> worker_;
};
