#include <gtest/gtest.h>

#include <QFile>

#include "desktop/x11/CanberraSound.h"

namespace {

bool mapped(const char* library) {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(library);
}

} // namespace

TEST(CanberraSound, LoadsLibcanberraAtTheFirstSound) {
    // Found by its name at run time: the build no longer links it, so a wrong name would
    // silence every cue without an error.
    CanberraSound sound;
    sound.play("bell", 0.5);
    EXPECT_TRUE(mapped("libcanberra.so"));
}
