// Qt before Xlib: Xlib's macros (Status, None) break Qt's headers.
#include <QDebug>

#include "desktop/x11/X11Keyboard.h"

#include "desktop/x11/XkbLayout.h"

#include <X11/XKBlib.h>
#include <X11/Xlib-xcb.h>
#include <X11/keysym.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <set>

// Events are selected before load() reads the map, so a change made during the read still produces
// an event. load() fills keymap_ and state_; afterwards onEvent() either updates state_ or loads
// both anew, and the key and modifier lookups read these two without asking the server.
X11Keyboard::X11Keyboard(std::shared_ptr<XConnection> connection) : c_(std::move(connection)) {
    ctx_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    Display* d = c_->display();
    XkbSelectEvents(d, XkbUseCoreKbd, XkbNewKeyboardNotifyMask | XkbMapNotifyMask | XkbStateNotifyMask,
                    XkbNewKeyboardNotifyMask | XkbMapNotifyMask | XkbStateNotifyMask);
    load();
    listener_ = c_->addListener([this](XEvent& e) { onEvent(e); });
}

X11Keyboard::~X11Keyboard() {
    // The callback captures this and works on state_, so it has to go before the xkb objects are
    // released.
    c_->removeListener(listener_);
    if (state_) xkb_state_unref(state_);
    if (keymap_) xkb_keymap_unref(keymap_);
    if (ctx_) xkb_context_unref(ctx_);
}

// Builds the new map and state in locals and swaps them in only when both exist. A failed read
// thus leaves the old pair in use, and keymap_ and state_ are either both set or both null.
void X11Keyboard::load() {
    xcb_connection_t* xcb = XGetXCBConnection(c_->display());
    if (!ctx_ || !xcb) return;
    if (!xkb_x11_setup_xkb_extension(xcb, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                     XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr,
                                     nullptr))
        return;
    int32_t device = xkb_x11_get_core_keyboard_device_id(xcb);
    xkb_keymap* keymap = xkb_x11_keymap_new_from_device(ctx_, xcb, device, XKB_KEYMAP_COMPILE_NO_FLAGS);
    xkb_state* state = keymap ? xkb_x11_state_new_from_device(keymap, xcb, device) : nullptr;
    if (!state) {
        if (keymap) xkb_keymap_unref(keymap);
        qWarning().noquote() << "Brisel: could not read the keyboard map; keys keep the previous one";
        return;
    }
    if (state_) xkb_state_unref(state_);
    if (keymap_) xkb_keymap_unref(keymap_);
    keymap_ = keymap;
    state_ = state;
    // The cached combinations hold key codes and masks of the map just replaced.
    byCharacter_.clear();

    // Which of Mod1...Mod5 hold Alt, Super and NumLock on this server.
    Display* d = c_->display();
    if (XModifierKeymap* map = XGetModifierMapping(d)) {
        // Gives the mask of the first listed keysym whose key sits in a Mod1 to Mod5 row, else the
        // fallback. The map is eight rows of max_keypermod key codes: with four per row, a
        // Num_Lock key at index 17 is in row 4, so the result is 1 << 4 = 16, which is Mod2Mask.
        auto find = [&](std::initializer_list<KeySym> syms, unsigned fallback) {
            for (KeySym sym : syms) {
                KeyCode kc = XKeysymToKeycode(d, sym);
                if (!kc) continue;
                for (int mod = Mod1MapIndex; mod <= Mod5MapIndex; ++mod)
                    for (int k = 0; k < map->max_keypermod; ++k)
                        if (map->modifiermap[mod * map->max_keypermod + k] == kc) return 1u << mod;
            }
            return fallback;
        };
        alt_ = find({XK_Alt_L, XK_Alt_R, XK_Meta_L}, Mod1Mask);
        super_ = find({XK_Super_L, XK_Super_R}, Mod4Mask);
        numLock_ = find({XK_Num_Lock}, Mod2Mask);
        XFreeModifiermap(map);
    }
    // Waiting for a reply can move events from the socket into Xlib's queue, where no further
    // socket activity would announce them. The other methods here that wait for the server end the
    // same way.
    c_->dispatchSoon();
}

void X11Keyboard::onEvent(XEvent& e) {
    // All XKB events arrive under this one event code; xkb_type tells them apart.
    if (e.type != c_->xkbEventBase()) return;
    auto& xkb = reinterpret_cast<XkbEvent&>(e);
    if (xkb.any.xkb_type == XkbStateNotify && state_) {
        const auto& s = xkb.state;
        // The event carries the complete modifier and group components, not a difference, so it
        // replaces what state_ held before.
        xkb_state_update_mask(state_, s.base_mods, s.latched_mods, s.locked_mods, s.base_group,
                              s.latched_group, s.locked_group);
    } else if (xkb.any.xkb_type == XkbNewKeyboardNotify || xkb.any.xkb_type == XkbMapNotify) {
        load();
    }
}

// Looks the key up by its XKB name, which stands for a position on the keyboard, so the active
// layout has no influence here. Empty when the code has no name or the map lacks that key.
std::optional<unsigned> X11Keyboard::keycode(uint16_t macKeyCode) const {
    auto name = KeyMap::xkbName(macKeyCode);
    if (!name || !keymap_) return std::nullopt;
    xkb_keycode_t kc = xkb_keymap_key_by_name(keymap_, std::string(*name).c_str());
    if (kc == XKB_KEYCODE_INVALID) return std::nullopt;
    return kc;
}

std::optional<unsigned> X11Keyboard::editingKeycode(uint16_t macKeyCode) const {
    if (!keymap_ || !state_) return keycode(macKeyCode);
    // The effective layout is passed because the same letter can sit on different keys in two
    // layouts of one map.
    auto kc = XkbLayout::editingKey(keymap_, xkb_state_serialize_layout(state_, XKB_STATE_LAYOUT_EFFECTIVE),
                                    macKeyCode);
    if (!kc) return std::nullopt;
    return unsigned(*kc);
}

int64_t X11Keyboard::macKeyCode(unsigned keycode) const {
    if (!keymap_) return -1;
    const char* name = xkb_keymap_key_get_name(keymap_, keycode);
    if (!name) return -1;
    auto mac = KeyMap::macKeyCode(name);
    return mac ? int64_t(*mac) : -1;
}

namespace {
// What the key types in this state, cut to 8 UTF-16 units.
std::string typed(xkb_state* state, unsigned keycode) {
    char buf[64] = {};
    xkb_state_key_get_utf8(state, keycode, buf, sizeof buf);
    // At most 8 UTF-16 units: count code points, two units above the BMP.
    std::string text(buf);
    size_t units = 0, i = 0;
    while (i < text.size()) {
        unsigned char b = text[i];
        // The lead byte gives the length of the UTF-8 sequence. Four emoji of 4 bytes each make 8
        // units and fit; a fifth would make 10 and ends the loop before any of its bytes count.
        size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        size_t add = len == 4 ? 2 : 1;
        if (units + add > 8) break;
        units += add;
        i += len;
    }
    // A sequence cut short at the end of the buffer can carry i past the text; without the min,
    // resize would pad it with NUL bytes.
    text.resize(std::min(i, text.size()));
    return text;
}
} // namespace

std::string X11Keyboard::characters(unsigned keycode) const {
    return state_ ? typed(state_, keycode) : std::string();
}

std::string X11Keyboard::charactersIgnoringModifiers(unsigned keycode) const {
    if (!keymap_ || !state_) return {};
    // A second state on the same map, so that clearing the modifiers leaves the live state_
    // untouched. It takes the effective layout as its locked one, which keeps the text in the
    // layout the user types in.
    xkb_state* plain = xkb_state_new(keymap_);
    if (!plain) return {};
    xkb_state_update_mask(plain, 0, 0, 0, 0, 0,
                          xkb_state_serialize_layout(state_, XKB_STATE_LAYOUT_EFFECTIVE));
    std::string text = typed(plain, keycode);
    xkb_state_unref(plain);
    return text;
}

Mods X11Keyboard::mods() const {
    if (!state_) return 0;
    // xkbcommon-x11 numbers the real modifiers as the core protocol does.
    return fromXMask(coreMask());
}

unsigned X11Keyboard::coreMask() const {
    // The low eight bits are Shift, Lock, Control and Mod1 to Mod5; virtual modifiers, numbered
    // above them, are cut off.
    return state_ ? xkb_state_serialize_mods(state_, XKB_STATE_MODS_EFFECTIVE) & 0xff : 0;
}

bool X11Keyboard::repeats(unsigned keycode) const {
    return keymap_ && xkb_keymap_key_repeats(keymap_, keycode);
}

X11Keyboard::AutoRepeat X11Keyboard::autoRepeat() const {
    AutoRepeat r;
    Display* d = c_->display();
    XKeyboardState state{};
    XGetKeyboardControl(d, &state);
    r.on = state.global_auto_repeat == AutoRepeatModeOn;
    unsigned delay = 0, interval = 0;
    // A failed request or a zero rate keeps the defaults of AutoRepeat, so the interval is never
    // zero.
    if (XkbGetAutoRepeatRate(d, XkbUseCoreKbd, &delay, &interval) && delay > 0 && interval > 0) {
        r.delayMs = int(delay);
        r.intervalMs = int(interval);
    }
    c_->dispatchSoon();
    return r;
}

unsigned X11Keyboard::xMask(Mods mods) const {
    unsigned m = 0;
    if (mods & ctrl) m |= ControlMask;
    if (mods & alt) m |= alt_;
    if (mods & shift) m |= ShiftMask;
    if (mods & super) m |= super_;
    return m;
}

// The reverse of xMask() for the current alt_ and super_. Lock bits are dropped, as Mods gets
// nothing from them.
Mods X11Keyboard::fromXMask(unsigned state) const {
    Mods m = 0;
    if (state & ControlMask) m |= ctrl;
    if (state & alt_) m |= alt;
    if (state & ShiftMask) m |= shift;
    if (state & super_) m |= super;
    return m;
}

std::vector<XConnection::KeyMask> X11Keyboard::combinations(const Chord& chord) const {
    auto kc = keycode(chord.macKeyCode);
    if (!kc) return {};
    unsigned base = xMask(chord.mods);
    std::set<XConnection::KeyMask> out;
    // A passive grab matches the modifier state exactly, so each lock state needs its own entry.
    // Ctrl with NumLock on Mod2 gives the masks 4, 6, 20 and 22.
    for (unsigned locks : {0u, unsigned(LockMask), numLock_, unsigned(LockMask) | numLock_})
        out.insert({*kc, base | locks});
    return {out.begin(), out.end()};
}

std::vector<XConnection::KeyMask> X11Keyboard::combinations(const KeyGrab& grab) const {
    if (!grab.character) return combinations(Chord{grab.macKeyCode, grab.mods});
    if (!keymap_ || !state_) return {};
    xkb_layout_index_t group = xkb_state_serialize_layout(state_, XKB_STATE_LAYOUT_EFFECTIVE);
    // Results hold for one layout only, so a switch empties the cache here; load() empties it when
    // the map itself changes.
    if (group != cachedLayout_) {
        byCharacter_.clear();
        cachedLayout_ = group;
    }
    auto cached = byCharacter_.find({grab.character, grab.mods});
    if (cached != byCharacter_.end()) return cached->second;
    // Every key and Shift/lock state that types the character, so that the grab matches
    // the layout: the digits need Shift on some.
    std::set<XConnection::KeyMask> out;
    xkb_state* scratch = xkb_state_new(keymap_);
    unsigned fixed = xMask(grab.mods);
    for (xkb_keycode_t kc = xkb_keymap_min_keycode(keymap_); kc <= xkb_keymap_max_keycode(keymap_); ++kc) {
        for (unsigned extra = 0; extra < 8; ++extra) {
            // The three bits of extra stand for Shift, CapsLock and NumLock. For '1' without
            // modifiers on a US layout, the digit-row key matches at extra 0, 2, 4 and 6; where
            // the digit needs Shift, the odd values match instead. If the grab already has Shift,
            // pairs of extra give the same mask and the set keeps one.
            unsigned mask = fixed | ((extra & 1) ? ShiftMask : 0) | ((extra & 2) ? LockMask : 0) |
                            ((extra & 4) ? numLock_ : 0);
            xkb_state_update_mask(scratch, mask, 0, 0, 0, 0, group);
            if (xkb_state_key_get_utf32(scratch, kc) == grab.character) out.insert({kc, mask});
        }
    }
    xkb_state_unref(scratch);
    // An empty result is cached too, so a character the layout cannot type is not searched for
    // again.
    return byCharacter_[{grab.character, grab.mods}] = {out.begin(), out.end()};
}

std::vector<unsigned> X11Keyboard::heldModifierKeys() const {
    std::vector<unsigned> held;
    Display* d = c_->display();
    char keys[32] = {};
    XQueryKeymap(d, keys);
    XModifierKeymap* map = XGetModifierMapping(d);
    if (!map) return held;
    std::set<unsigned> seen;
    for (int mod = 0; mod < 8; ++mod) {
        if (mod == LockMapIndex || (1u << mod) == numLock_) continue; // locks are states, not held keys
        for (int k = 0; k < map->max_keypermod; ++k) {
            unsigned kc = map->modifiermap[mod * map->max_keypermod + k];
            // The server sends one bit per key code: code 37 is bit 5 of byte 4. Code 0 marks an
            // unused slot, and seen keeps a key listed under two modifiers from being returned
            // twice.
            if (kc && (keys[kc / 8] & (1 << (kc % 8))) && seen.insert(kc).second) held.push_back(kc);
        }
    }
    XFreeModifiermap(map);
    c_->dispatchSoon();
    return held;
}
