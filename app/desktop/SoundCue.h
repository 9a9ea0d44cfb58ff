#pragma once
// The completion cue after a successful action: a short sound when the "sounds" setting is
// on. Linux desktops have no haptics.

#include <QString>

#include <functional>
#include <string_view>
#include <utility>

class SoundBackend {
  public:
    virtual ~SoundBackend() = default;
    // Plays the named sound of the desktop's sound theme at this volume (0...1); a missing
    // sound plays nothing.
    virtual void play(std::string_view soundName, double volume) = 0;
};

// The one completion cue, handed out through the platform. The backend is not owned;
// `wanted` says whether the user has sounds on (the "sounds" setting, asked at every cue so
// the settings window's change counts at once); without either it plays nothing.
class SoundCue {
  public:
    static constexpr std::string_view soundName = "complete";
    static constexpr double volume = 0.25;

    explicit SoundCue(SoundBackend* backend = nullptr, std::function<bool()> wanted = {})
        : backend_(backend), wanted_(std::move(wanted)) {}

    void done();

    SoundBackend* backend() const { return backend_; }

  private:
    SoundBackend* backend_;
    std::function<bool()> wanted_;
};
