#pragma once
// What the user's stored records share: the outcome of reading a stored list, and the
// UUID texts that identify records.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

// Reading a stored value: a value, nothing stored, or something stored that could not be
// read. The settings store must keep the last apart: writing a default over data it
// could not read would lose the user's records.
template <class T> class Decoded {
  public:
    enum class State { ok, missing, unreadable };

    static Decoded ok(T value) { return Decoded(State::ok, std::move(value), {}); }
    static Decoded missing() { return Decoded(State::missing, std::nullopt, {}); }
    static Decoded unreadable(std::string why) {
        return Decoded(State::unreadable, std::nullopt, std::move(why));
    }

    State state() const { return state_; }
    bool isOk() const { return state_ == State::ok; }
    bool isMissing() const { return state_ == State::missing; }
    bool isUnreadable() const { return state_ == State::unreadable; }
    // Only valid when isOk().
    const T& value() const& { return *value_; }
    T&& value() && { return std::move(*value_); }
    // The value, or the fallback when missing or unreadable.
    T valueOr(T fallback) const { return value_ ? *value_ : std::move(fallback); }
    // One line saying why it could not be read; empty otherwise.
    const std::string& error() const { return error_; }

  private:
    Decoded(State state, std::optional<T> value, std::string error)
        : state_(state), value_(std::move(value)), error_(std::move(error)) {}
    State state_;
    std::optional<T> value_;
    std::string error_;
};

namespace Records {

// A new random (version 4) UUID in its upper-case 36-character text form.
std::string newUuid();
// The upper-case form of a UUID text (either case), or none when it is no UUID text.
std::optional<std::string> uuid(std::string_view text);

} // namespace Records
