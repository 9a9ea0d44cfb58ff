#pragma once
// Synthetic keys through XTest, written into the ledger so the key tap knows them.

#include "desktop/KeyLedger.h"
#include "desktop/KeyMap.h"
#include "desktop/Keystroke.h"
#include "desktop/Workspace.h"
#include "desktop/x11/X11Keyboard.h"
#include "desktop/x11/XConnection.h"

#include <functional>
#include <memory>
#include <optional>

class X11Keystroke : public KeystrokeBackend {
  public:
    // front gives the front application: terminals, by id or by what their process holds,
    // get other chords (KeyMap::editingChord).
    X11Keystroke(std::shared_ptr<XConnection> connection, std::shared_ptr<X11Keyboard> keyboard,
                 std::shared_ptr<KeyLedger> ledger, std::function<std::optional<FrontApp>()> front);

    void command(uint16_t macKeyCode) override;
    void repeat(uint16_t macKeyCode, int count) override;
    bool pastesSelection() override;

  private:
    KeyMap::Front front() const;
    void key(unsigned keycode, bool down);

    std::shared_ptr<XConnection> c_;
    std::shared_ptr<X11Keyboard> keyboard_;
    std::shared_ptr<KeyLedger> ledger_;
    std::function<std::optional<FrontApp>()> front_;
};
