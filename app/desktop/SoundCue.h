#pragma once
// The completion cue after a successful action: a short sound when the "sounds" setting is
// on. Linux desktops have no haptics.

#include <QString>

#include <string_view>
#include <utility>

class SettingsStore;

class SoundBackend {
  public:
    virtual ~SoundBackend() = default;
    // Plays the named sound of the desktop's sound theme at this volume (0...1); a missing
    // sound plays nothing.
    virtual void play(std::string_view soundName, double volume) = 0;
};

// The one completion cue, handed out through the model's services. Neither the backend nor
// the store is owned; without either, or without the key of the setting that turns sounds
// on, it plays nothing.
class SoundCue {
  public:
    static constexpr std::string_view soundName = "complete";
    static constexpr double volume = 0.25;

    explicit SoundCue(SoundBackend* backend = nullptr, const SettingsStore* settings = nullptr,
                      QString soundsKey = {})
        : backend_(backend), settings_(settings), soundsKey_(std::move(soundsKey)) {}

    // Reads the setting at every cue, so the settings window's change counts at once; a missing
    // key reads as off.
    void done();

    SoundBackend* backend() const { return backend_; }

  private:
    SoundBackend* backend_;
    const SettingsStore* settings_;
    QString soundsKey_;
};
