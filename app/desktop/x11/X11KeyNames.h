#pragma once
// KeyNames over the server's keyboard map: on X11 a key event's native scan code is the
// server key code.

#include <memory>

#include "desktop/KeyNames.h"

class X11Keyboard;

class X11KeyNames final : public KeyNames {
  public:
    explicit X11KeyNames(std::shared_ptr<X11Keyboard> keyboard) : keyboard_(std::move(keyboard)) {}
    std::optional<uint16_t> macKeyCode(quint32 nativeScanCode) override;
    std::string characters(quint32 nativeScanCode) override;

  private:
    std::shared_ptr<X11Keyboard> keyboard_;
};
