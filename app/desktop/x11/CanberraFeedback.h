/*
 * Declares a feedback backend that plays a named sound at a volume and keeps one raw libcanberra
 * context pointer, so copying is disabled.
 */
#pragma once
// Sounds of the freedesktop sound theme through libcanberra.

#include "desktop/Feedback.h"

struct ca_context;

class CanberraFeedback : public FeedbackBackend {
  public:
    CanberraFeedback();
    ~CanberraFeedback() override;
    CanberraFeedback(const CanberraFeedback&) = delete;
    CanberraFeedback& operator=(const CanberraFeedback&) = delete;

    void play(std::string_view soundName, double volume) override;

  private:
    ca_context* ctx_ = nullptr;
};
