#pragma once
// System-wide hot keys. A HotKey lives as long as its object: dropping it releases the
// combination.

#include <cstdint>
#include <functional>
#include <memory>

class HotKey {
  public:
    virtual ~HotKey() = default;
    // Unique within the process; never reused, even for combinations that were refused.
    uint32_t id() const { return id_; }

  protected:
    explicit HotKey(uint32_t id) : id_(id) {}

  private:
    uint32_t id_;
};

class HotKeys {
  public:
    using Handler = std::function<void()>;
    virtual ~HotKeys() = default;
    // A stored key code and Carbon modifier mask (see Shortcut). Nothing when the desktop
    // refuses the combination (another program holds it) or has no such key. The handler
    // runs on the main thread.
    virtual std::unique_ptr<HotKey> create(uint32_t keyCode, uint32_t modifiers, Handler handler) = 0;

  protected:
    uint32_t takeID() { return nextID_++; }

  private:
    uint32_t nextID_ = 1;
};
