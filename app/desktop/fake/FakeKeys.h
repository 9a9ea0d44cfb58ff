#pragma once
// Hot keys and a key tap without a desktop: tests press keys by hand.

#include "desktop/HotKey.h"
#include "desktop/KeyMap.h"
#include "desktop/KeyTap.h"

#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

class FakeHotKeys : public HotKeys {
  public:
    std::unique_ptr<HotKey> create(uint32_t keyCode, uint32_t modifiers, Handler handler) override {
        uint32_t id = takeID();
        auto chord = KeyMap::hotKeyChord(keyCode, modifiers);
        if (!chord || refused.contains({keyCode, modifiers})) return nullptr;
        (*live_)[id] = {{keyCode, modifiers}, std::move(handler)};
        return std::make_unique<Key>(id, live_);
    }
    // Runs the handler of a live hot key for the combination; false when there is none.
    bool press(uint32_t keyCode, uint32_t modifiers) {
        for (auto& [id, entry] : *live_)
            if (entry.first == std::pair{keyCode, modifiers}) {
                auto h = entry.second;
                if (h) h();
                return true;
            }
        return false;
    }
    size_t registered() const { return live_->size(); }

    // Combinations the desktop refuses (another program holds them).
    std::set<std::pair<uint32_t, uint32_t>> refused;

  private:
    using Live = std::map<uint32_t, std::pair<std::pair<uint32_t, uint32_t>, Handler>>;
    class Key : public HotKey {
      public:
        Key(uint32_t id, std::weak_ptr<Live> live) : HotKey(id), live_(std::move(live)) {}
        ~Key() override {
            if (auto l = live_.lock()) l->erase(id());
        }

      private:
        std::weak_ptr<Live> live_;
    };
    std::shared_ptr<Live> live_ = std::make_shared<Live>();
};

class FakeKeyTaps : public KeyTaps {
  public:
    class Tap : public KeyTap {
      public:
        Tap(FakeKeyTaps* owner, Handler handler) : owner_(owner), handler_(std::move(handler)) {
            owner_->tap_ = this;
        }
        ~Tap() override {
            if (owner_->tap_ == this) owner_->tap_ = nullptr;
        }
        void setSwallowed(const std::vector<KeyGrab>& keys) override { owner_->swallowed = keys; }
        bool press(const Press& p) { return handler_ ? handler_(p) : false; }

      private:
        FakeKeyTaps* owner_;
        Handler handler_;
    };

    std::unique_ptr<KeyTap> start(KeyTap::Handler handler) override {
        if (!available) return nullptr;
        return std::make_unique<Tap>(this, std::move(handler));
    }
    // The handler's answer for a press; false when no tap is running.
    bool press(const KeyTap::Press& p) { return tap_ ? tap_->press(p) : false; }
    bool running() const { return tap_ != nullptr; }

    bool available = true;
    std::vector<KeyGrab> swallowed;

  private:
    Tap* tap_ = nullptr;
};

// Records every registration it is asked for, then lets the fake decide.
class RecordingHotKeys : public HotKeys {
  public:
    std::unique_ptr<HotKey> create(uint32_t keyCode, uint32_t modifiers, Handler handler) override {
        created.emplace_back(keyCode, modifiers);
        return keys.create(keyCode, modifiers, std::move(handler));
    }
    FakeHotKeys keys;
    std::vector<std::pair<uint32_t, uint32_t>> created;
};
