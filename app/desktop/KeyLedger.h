#pragma once
// The keys we sent ourselves and have not seen come back yet, so that the key observer can
// mark them as ours. Short and self-cleaning: an entry that never comes back (the server
// dropped it) expires instead of marking a later key of the user.

#include <cstddef>
#include <cstdint>
#include <deque>

class KeyLedger {
  public:
    static constexpr int64_t maxAgeMs = 2000;
    static constexpr size_t maxEntries = 256;

    // A press of this server key code sent at nowMs.
    void sent(uint32_t keycode, int64_t nowMs);
    // Whether a press of keycode seen at nowMs is one we sent; takes it off the ledger.
    bool take(uint32_t keycode, int64_t nowMs);
    size_t size() const { return entries_.size(); }

  private:
    struct Entry {
        uint32_t keycode;
        int64_t at;
    };
    void expire(int64_t nowMs);
    std::deque<Entry> entries_;
};
