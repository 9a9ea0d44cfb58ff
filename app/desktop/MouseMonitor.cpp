/*
 * Each press is compared with the one before, not the run's first, so a run may drift.
 */
#include "desktop/MouseMonitor.h"

#include <cstdlib>

int ClickCounter::press(int64_t nowMs, int x, int y) {
    bool continues = count_ > 0 && nowMs - lastMs_ <= intervalMs_ && std::abs(x - lastX_) <= distance_ &&
                     std::abs(y - lastY_) <= distance_;
    count_ = continues ? count_ + 1 : 1;
    lastMs_ = nowMs;
    lastX_ = x;
    lastY_ = y;
    return count_;
}
