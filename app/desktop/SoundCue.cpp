/*
 * Asks the setting only once a backend exists, then plays the cue.
 */
#include "desktop/SoundCue.h"

void SoundCue::done() {
    if (backend_ && wanted_ && wanted_()) backend_->play(soundName, volume);
}
