#include "desktop/KeyLedger.h"

#include <algorithm>

void KeyLedger::expire(int64_t nowMs) {
    while (!entries_.empty() && nowMs - entries_.front().at > maxAgeMs)
        entries_.pop_front();
}

void KeyLedger::sent(uint32_t keycode, int64_t nowMs) {
    expire(nowMs);
    if (entries_.size() >= maxEntries) entries_.pop_front();
    entries_.push_back({keycode, nowMs});
}

bool KeyLedger::take(uint32_t keycode, int64_t nowMs) {
    expire(nowMs);
    // Keys come back in the order we sent them, but a user's key may sit in between.
    auto it =
        std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.keycode == keycode; });
    if (it == entries_.end()) return false;
    entries_.erase(it);
    return true;
}
