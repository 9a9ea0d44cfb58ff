#pragma once
// Records the synthetic keys instead of sending them.

#include "desktop/Keystroke.h"

#include <vector>

class FakeKeystroke : public KeystrokeBackend {
  public:
    struct Sent {
        enum class Op { command, repeat };
        Op op;
        uint16_t macKeyCode;
        int count; // 1 for command
        bool operator==(const Sent&) const = default;
    };

    void command(uint16_t macKeyCode) override { sent.push_back({Sent::Op::command, macKeyCode, 1}); }
    void repeat(uint16_t macKeyCode, int count) override {
        sent.push_back({Sent::Op::repeat, macKeyCode, count});
    }

    bool pastesSelection() override { return selectionTerminal; }

    std::vector<Sent> sent;
    // The front window is a terminal that pastes only the PRIMARY selection.
    bool selectionTerminal = false;
};
