#include "desktop/SoundCue.h"

#include "model/SettingKeys.h"
#include "services/SettingsStore.h"

void SoundCue::done() {
    if (!backend_ || !settings_) return;
    if (settings_->boolean(SettingKeys::of(SettingKeys::sounds)).value_or(false))
        backend_->play(soundName, volume);
}
