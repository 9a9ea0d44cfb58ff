#include "desktop/x11/X11HotKeys.h"

#include "desktop/KeyMap.h"

#include <X11/extensions/XInput2.h>

class X11HotKeys::Key : public HotKey {
  public:
    Key(uint32_t id, std::shared_ptr<XConnection> c, std::weak_ptr<std::map<uint32_t, Entry>> handlers,
        std::vector<XConnection::KeyMask> grabs)
        : HotKey(id), c_(std::move(c)), handlers_(std::move(handlers)), grabs_(std::move(grabs)) {}
    ~Key() override {
        c_->ungrabKeys(grabs_);
        if (auto h = handlers_.lock()) h->erase(id());
    }

  private:
    std::shared_ptr<XConnection> c_;
    std::weak_ptr<std::map<uint32_t, Entry>> handlers_;
    std::vector<XConnection::KeyMask> grabs_;
};

X11HotKeys::X11HotKeys(std::shared_ptr<XConnection> connection, std::shared_ptr<X11Keyboard> keyboard)
    : c_(std::move(connection)), keyboard_(std::move(keyboard)),
      handlers_(std::make_shared<std::map<uint32_t, Entry>>()) {
    listener_ = c_->addListener([this](XEvent& e) { onEvent(e); });
    c_->wantRaw(XI_RawKeyPress, true);
}

X11HotKeys::~X11HotKeys() {
    c_->wantRaw(XI_RawKeyPress, false);
    c_->removeListener(listener_);
}

std::unique_ptr<HotKey> X11HotKeys::create(uint32_t keyCode, uint32_t modifiers, Handler handler) {
    uint32_t id = takeID(); // spent even when the combination is refused
    auto chord = KeyMap::hotKeyChord(keyCode, modifiers);
    if (!chord) return nullptr;
    auto grabs = keyboard_->combinations(*chord);
    if (grabs.empty()) return nullptr;
    auto granted = c_->grabKeys(grabs);
    if (std::find(granted.begin(), granted.end(), false) != granted.end()) {
        // Half a hot key would work only in some lock states: give it all back.
        std::vector<XConnection::KeyMask> got;
        for (size_t i = 0; i < grabs.size(); ++i)
            if (granted[i]) got.push_back(grabs[i]);
        c_->ungrabKeys(got);
        return nullptr;
    }
    (*handlers_)[id] = Entry{grabs, std::move(handler)};
    return std::make_unique<Key>(id, c_, handlers_, std::move(grabs));
}

void X11HotKeys::onEvent(XEvent& e) {
    if (e.type == GenericEvent && e.xcookie.extension == c_->xiOpcode() &&
        e.xcookie.evtype == XI_RawKeyPress && e.xcookie.data) {
        ++presses_[unsigned(static_cast<XIRawEvent*>(e.xcookie.data)->detail)];
        return;
    }
    if (e.type != KeyPress || e.xkey.window != c_->root()) return;
    XConnection::KeyMask pressed{e.xkey.keycode, e.xkey.state & 0xff};
    for (const auto& [id, entry] : *handlers_) {
        if (std::find(entry.grabs.begin(), entry.grabs.end(), pressed) == entry.grabs.end()) continue;
        // The grab holds the whole keyboard until the key is let go; give it back now so
        // that the keys typed next reach their window.
        XUngrabKeyboard(c_->display(), e.xkey.time);
        c_->flush();
        // The server's key repeat presses the grabbed key again without a new raw press.
        unsigned long& fired = firedAt_[e.xkey.keycode];
        unsigned long pressed = presses_[e.xkey.keycode];
        if (fired == pressed) return;
        fired = pressed;
        Handler h = entry.handler; // the handler may drop this very hot key
        if (h) h();
        return;
    }
}
