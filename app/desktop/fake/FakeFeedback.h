#pragma once
// Records the sounds instead of playing them. Installs itself as the Feedback backend for
// its lifetime.

#include "desktop/Feedback.h"

#include <string>
#include <utility>
#include <vector>

class FakeFeedback : public FeedbackBackend {
  public:
    FakeFeedback() : previous_(Feedback::backend()) { Feedback::setBackend(this); }
    ~FakeFeedback() override { Feedback::setBackend(previous_); }
    FakeFeedback(const FakeFeedback&) = delete;
    FakeFeedback& operator=(const FakeFeedback&) = delete;

    void play(std::string_view name, double volume) override {
        played.emplace_back(std::string(name), volume);
    }

    std::vector<std::pair<std::string, double>> played;

  private:
    FeedbackBackend* previous_;
};
