#pragma once
// Records notifications; the test says whether a server is there and presses the buttons.

#include "base/Wake.h"
#include "desktop/Notifier.h"

#include <map>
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
    QCoro::Task<bool> ask(Ask a) override {
        if (!up) co_return false;
        asked.push_back(a);
        open[a.tag] = std::move(a);
        co_return true;
    }
    void withdraw(const QString& tag) override {
        if (open.erase(tag)) ++withdrawn;
    }
    // A person presses the button of the question shown under `tag`: whether one was there.
    bool press(const QString& tag) {
        const auto it = open.find(tag);
        if (it == open.end()) return false;
        const auto pressed = std::move(it->second.pressed);
        open.erase(it);
        if (pressed) pressed();
        return true;
    }
    bool up = true;
    int answered = 0;
    int withdrawn = 0;
    std::vector<std::pair<QString, QString>> shown;
    std::vector<Ask> asked;
    std::map<QString, Ask> open;
};
