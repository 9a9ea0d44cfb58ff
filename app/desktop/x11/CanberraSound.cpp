#include "desktop/x11/CanberraSound.h"

#include <canberra.h>

#include <cmath>
#include <string>

CanberraSound::CanberraSound() {
    if (ca_context_create(&ctx_) != CA_SUCCESS) ctx_ = nullptr;
    if (ctx_) ca_context_change_props(ctx_, CA_PROP_APPLICATION_NAME, "Brisel", nullptr);
}

CanberraSound::~CanberraSound() {
    if (ctx_) ca_context_destroy(ctx_);
}

void CanberraSound::play(std::string_view soundName, double volume) {
    if (!ctx_ || volume <= 0) return;
    // libcanberra takes the volume in decibels.
    std::string name(soundName), db = std::to_string(20.0 * std::log10(std::min(volume, 1.0)));
    // Asynchronous; a missing sound or sound server is no error worth telling.
    ca_context_play(ctx_, 0, CA_PROP_EVENT_ID, name.c_str(), CA_PROP_CANBERRA_VOLUME, db.c_str(),
                    CA_PROP_CANBERRA_CACHE_CONTROL, "volatile", nullptr);
}
