#pragma once
// The Claude models: the core library's `Model` (kept for the includes that use this name).
#include "actions/Language.h"
