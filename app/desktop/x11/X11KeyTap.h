#pragma once
// The key tap over raw XInput 2 key presses on the root window; the keys to swallow are
// passive grabs, given back to the keyboard the moment they arrive.

#include "desktop/KeyLedger.h"
#include "desktop/KeyTap.h"
#include "desktop/x11/X11Keyboard.h"
#include "desktop/x11/XConnection.h"

#include <QTimer>

#include <map>
#include <memory>
#include <set>

class X11KeyTaps : public KeyTaps {
  public:
    X11KeyTaps(std::shared_ptr<XConnection> connection, std::shared_ptr<X11Keyboard> keyboard,
               std::shared_ptr<KeyLedger> ledger);
    std::unique_ptr<KeyTap> start(KeyTap::Handler handler) override;

  private:
    std::shared_ptr<XConnection> c_;
    std::shared_ptr<X11Keyboard> keyboard_;
    std::shared_ptr<KeyLedger> ledger_;
};

class X11KeyTap : public KeyTap {
  public:
    X11KeyTap(std::shared_ptr<XConnection> connection, std::shared_ptr<X11Keyboard> keyboard,
              std::shared_ptr<KeyLedger> ledger, Handler handler);
    ~X11KeyTap() override;
    void setSwallowed(const std::vector<KeyGrab>& keys) override;

    // The press as the handler gets it, for a raw key press of the server; a repeat of a
    // held key (mayBeOurs false) is the user's.
    Press press(unsigned keycode, int sourceDevice, bool mayBeOurs = true);

  private:
    void onEvent(XEvent& e);
    void onRepeat();

    std::shared_ptr<XConnection> c_;
    std::shared_ptr<X11Keyboard> keyboard_;
    std::shared_ptr<KeyLedger> ledger_;
    Handler handler_;
    int listener_ = 0;
    std::set<XConnection::KeyMask> grabbed_;
    // The server's key repeat sends no raw presses. A held key that is not grabbed repeats in
    // its window unseen, so the tap repeats it to the handler at the server's pace; a grabbed
    // one comes back to us as a core press without a raw press before it.
    X11Keyboard::AutoRepeat autoRepeat_;
    unsigned repeating_ = 0; // the held key the server repeats now, 0 for none
    QTimer repeatTimer_;
    std::map<unsigned, unsigned long> rawPresses_, corePressesAt_;
};
