#include "desktop/SoundCue.h"

#include "services/SettingsStore.h"

void SoundCue::done() {
    if (!backend_ || !settings_ || soundsKey_.isEmpty()) return;
    if (settings_->boolean(soundsKey_).value_or(false)) backend_->play(soundName, volume);
}
