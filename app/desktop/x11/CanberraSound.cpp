/*
 * Plays named theme sounds through function pointers looked up in libcanberra at run time. The
 * first audible play loads the library and creates the context, which later plays reuse and the
 * destructor releases. When the library, one of its functions or the context can't be had, play
 * returns without a sound.
 */
#include "desktop/x11/CanberraSound.h"

#include <canberra.h>

#include <cmath>
#include <string>

#include "desktop/LateLibrary.h"

namespace {

// Types come from the declarations in canberra.h, so a pointer can't drift from the signature it
// is called with.
struct Canberra {
    decltype(&ca_context_create) create = nullptr;
    decltype(&ca_context_change_props) changeProps = nullptr;
    decltype(&ca_context_play) play = nullptr;
    decltype(&ca_context_destroy) destroy = nullptr;
};

// Loaded at the first sound.
const Canberra* canberra() {
    static const Canberra functions = [] {
        static LateLibrary library("libcanberra.so.0");
        return Canberra{library.function<decltype(ca_context_create)>("ca_context_create"),
                        library.function<decltype(ca_context_change_props)>("ca_context_change_props"),
                        library.function<decltype(ca_context_play)>("ca_context_play"),
                        library.function<decltype(ca_context_destroy)>("ca_context_destroy")};
    }();
    const Canberra& f = functions;
    // All four or nothing: callers test one pointer and may then call any member.
    return f.create && f.changeProps && f.play && f.destroy ? &f : nullptr;
}

} // namespace

CanberraSound::CanberraSound() = default;

CanberraSound::~CanberraSound() {
    // A context exists only if the table loaded, so the result needs no null test here.
    if (ctx_) canberra()->destroy(ctx_);
}

void CanberraSound::play(std::string_view soundName, double volume) {
    // Must precede the logarithm below, which has no finite value at 0.
    if (volume <= 0) return;
    const Canberra* lib = canberra();
    if (!lib) return;
    if (!ctx_) {
        // Reset to null on failure, so the next play tries again and the destructor has nothing to
        // destroy.
        if (lib->create(&ctx_) != CA_SUCCESS) ctx_ = nullptr;
        if (!ctx_) return;
        lib->changeProps(ctx_, CA_PROP_APPLICATION_NAME, "Brisel", nullptr);
    }
    // libcanberra takes the volume in decibels.
    std::string name(soundName), db = std::to_string(20.0 * std::log10(std::min(volume, 1.0)));
    // Asynchronous; a missing sound or sound server is no error worth telling.
    lib->play(ctx_, 0, CA_PROP_EVENT_ID, name.c_str(), CA_PROP_CANBERRA_VOLUME, db.c_str(),
              CA_PROP_CANBERRA_CACHE_CONTROL, "volatile", nullptr);
}
