#include "PlatformFakes.h"

PlatformRig::PlatformRig() : FakePlatform(dir.path()) {}

PlatformRig::~PlatformRig() = default;
