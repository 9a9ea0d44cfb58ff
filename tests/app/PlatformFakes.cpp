/*
 * Defines the rig's constructors, which hand its temporary folder to the fake platform.
 */
#include "PlatformFakes.h"

PlatformRig::PlatformRig() : FakePlatform(dir.path()) {}

PlatformRig::PlatformRig(Clipboard::Timings clipboardTimings) : FakePlatform(dir.path(), clipboardTimings) {}

PlatformRig::~PlatformRig() = default;
