#pragma once
// Records the synthetic keys instead of sending them. Installs itself as the Keystroke
// backend for its lifetime and puts the previous one back afterwards.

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

    FakeKeystroke() : previous(Keystroke::backend()) { Keystroke::setBackend(this); }
    ~FakeKeystroke() override { Keystroke::setBackend(previous); }
    FakeKeystroke(const FakeKeystroke&) = delete;
    FakeKeystroke& operator=(const FakeKeystroke&) = delete;

    void command(uint16_t macKeyCode) override { sent.push_back({Sent::Op::command, macKeyCode, 1}); }
    void repeat(uint16_t macKeyCode, int count) override {
        sent.push_back({Sent::Op::repeat, macKeyCode, count});
    }

    std::vector<Sent> sent;

  private:
    KeystrokeBackend* previous;
};
