#pragma once
// The completion cue after a successful action: a short sound when the "sounds" setting is
// on. Linux desktops have no haptics.

#include <functional>
#include <string_view>

class SettingsStore;

class FeedbackBackend {
  public:
    virtual ~FeedbackBackend() = default;
    // Plays the named sound of the desktop's sound theme at this volume (0...1); a missing
    // sound plays nothing.
    virtual void play(std::string_view soundName, double volume) = 0;
};

namespace Feedback {

inline constexpr std::string_view soundName = "complete";
inline constexpr double volume = 0.25;

void done();

// Set by the application at start-up and by tests; not owned. nullptr plays nothing.
void setBackend(FeedbackBackend* backend);
FeedbackBackend* backend();
// Reads the "sounds" setting; until one is set, sounds are off (a missing key reads false).
void setSoundsOn(std::function<bool()> soundsOn);
// Reads the setting from the store at every cue (the settings window may change it). The
// store must outlive the cues.
void readSoundsFrom(const SettingsStore& store);

} // namespace Feedback
