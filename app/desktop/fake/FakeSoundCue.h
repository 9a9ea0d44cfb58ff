#pragma once
// Records the sounds instead of playing them.

#include "desktop/SoundCue.h"

#include <string>
#include <utility>
#include <vector>

class FakeSoundCue : public SoundBackend {
  public:
    void play(std::string_view name, double volume) override {
        played.emplace_back(std::string(name), volume);
    }

    std::vector<std::pair<std::string, double>> played;
};
