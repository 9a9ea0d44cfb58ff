#pragma once
// The time now, so tests can pin it.

#include "text/Instant.h"

class Clock {
  public:
    virtual ~Clock() = default;
    virtual Instant now() = 0;
};
