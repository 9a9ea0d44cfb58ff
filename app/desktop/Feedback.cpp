/*
 * Plays the completion cue through one backend pointer and one replaceable settings callback
 * shared by the whole process; done() stays silent until both are supplied.
 */
#include "desktop/Feedback.h"

#include "model/SettingKeys.h"
#include "services/SettingsStore.h"

#include <utility>

namespace {
FeedbackBackend* current = nullptr;
std::function<bool()>& soundsSetting() {
    static std::function<bool()> f;
    return f;
}
} // namespace

namespace Feedback {

void setBackend(FeedbackBackend* backend) {
    current = backend;
}
FeedbackBackend* backend() {
    return current;
}
void setSoundsOn(std::function<bool()> soundsOn) {
    soundsSetting() = std::move(soundsOn);
}

void readSoundsFrom(const SettingsStore& store) {
    setSoundsOn([&store] { return store.boolean(SettingKeys::of(SettingKeys::sounds)).value_or(false); });
}

void done() {
    const auto& on = soundsSetting();
    // The order matters: calling an empty std::function throws, and without a backend the setting
    // is not read.
    if (current && on && on()) current->play(soundName, volume);
}

} // namespace Feedback
