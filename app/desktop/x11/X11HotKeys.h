#pragma once
// Hot keys as passive grabs of the root window, in every CapsLock and NumLock state.

#include "desktop/HotKey.h"
#include "desktop/x11/X11Keyboard.h"
#include "desktop/x11/XConnection.h"

#include <map>
#include <memory>

class X11HotKeys : public HotKeys {
  public:
    X11HotKeys(std::shared_ptr<XConnection> connection, std::shared_ptr<X11Keyboard> keyboard);
    ~X11HotKeys() override;

    std::unique_ptr<HotKey> create(uint32_t keyCode, uint32_t modifiers, Handler handler) override;

  private:
    class Key;
    struct Entry {
        std::vector<XConnection::KeyMask> grabs;
        Handler handler;
    };
    void onEvent(XEvent& e);

    std::shared_ptr<XConnection> c_;
    std::shared_ptr<X11Keyboard> keyboard_;
    int listener_ = 0;
    // Shared with the keys, so a key that outlives its owner finds nothing to remove.
    std::shared_ptr<std::map<uint32_t, Entry>> handlers_;
    // Raw presses per key, and the count at which each key last ran a hot key: a held hot
    // key runs once, though the key repeat sends it again.
    std::map<unsigned, unsigned long> presses_, firedAt_;
};
