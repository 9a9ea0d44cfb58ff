#pragma once
// Records notifications; the test says whether a server is there.

#include "base/Wake.h"
#include "desktop/Notifier.h"

#include <utility>
#include <vector>

class FakeNotifier : public Notifier {
  public:
    // Answers on a later turn of the event loop, as the bus does.
    QCoro::Task<bool> available() override {
        Wake wake;
        wake.after(std::chrono::milliseconds(1));
        co_await wake.next();
        ++answered;
        co_return up;
    }
    QCoro::Task<bool> notify(QString title, QString body) override {
        if (up) shown.emplace_back(std::move(title), std::move(body));
        co_return up;
    }
    bool up = true;
    int answered = 0;
    std::vector<std::pair<QString, QString>> shown;
};
