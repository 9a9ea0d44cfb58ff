#pragma once
// Synthetic key presses sent to the front application, marked as our own so the key
// observer can tell them from the user's typing.

#include <cstdint>

// What actually sends the keys: XTest in the application, a recording fake in tests.
class KeystrokeBackend {
  public:
    virtual ~KeystrokeBackend() = default;
    // One press of the editing modifier with the key of that macOS virtual key code.
    virtual void command(uint16_t macKeyCode) = 0;
    // count presses of a key without modifiers (macOS key codes 51 Delete, 123 Left arrow).
    virtual void repeat(uint16_t macKeyCode, int count) = 0;
    // Whether the paste chord, sent now, would paste the PRIMARY selection rather than the
    // clipboard: the window in front is a terminal without a clipboard paste key.
    virtual bool pastesSelection() { return false; }
};

// The one sender of synthetic keys, handed out through the platform. The backend
// is not owned; none sends nothing.
class Keystroke {
  public:
    // macOS virtual key codes the callers use.
    static constexpr uint16_t keyA = 0, keyZ = 6, keyX = 7, keyC = 8, keyV = 9;
    static constexpr uint16_t keyReturn = 36, keyDelete = 51, keyLeft = 123;

    explicit Keystroke(KeystrokeBackend* backend = nullptr) : backend_(backend) {}

    // Command with the key: Ctrl on Linux; in a terminal, its own paste chord (Ctrl+Shift+V,
    // or Shift+Insert where that pastes only the PRIMARY selection) and nothing else.
    void command(uint16_t macKeyCode);
    bool pastesSelection() const { return backend_ && backend_->pastesSelection(); }
    // count presses of Backspace; a negative count sends nothing.
    void backspace(int count);
    // count presses of Left arrow; a negative count sends nothing.
    void left(int count);

    KeystrokeBackend* backend() const { return backend_; }

  private:
    KeystrokeBackend* backend_;
};
