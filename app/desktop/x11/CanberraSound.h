#pragma once
// Sounds of the freedesktop sound theme through libcanberra, which is loaded at the first sound.

#include "desktop/SoundCue.h"

struct ca_context;

class CanberraSound : public SoundBackend {
  public:
    CanberraSound();
    ~CanberraSound() override;
    CanberraSound(const CanberraSound&) = delete;
    CanberraSound& operator=(const CanberraSound&) = delete;

    void play(std::string_view soundName, double volume) override;

  private:
    ca_context* ctx_ = nullptr;
};
