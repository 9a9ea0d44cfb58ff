#pragma once
// A value or the reason there is none; g++ 12 has no std::expected.

#include <type_traits>
#include <utility>
#include <variant>

template <class T, class E> class Result {
    static_assert(!std::is_same_v<T, E>, "a result needs distinct value and error types");

  public:
    Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
    Result(E error) : v_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }

    // Only valid when ok().
    const T& value() const& { return std::get<0>(v_); }
    T& value() & { return std::get<0>(v_); }
    T&& value() && { return std::get<0>(std::move(v_)); }
    const T& operator*() const& { return value(); }
    const T* operator->() const { return &value(); }

    // Only valid when !ok().
    const E& error() const& { return std::get<1>(v_); }

    bool operator==(const Result&) const = default;

  private:
    std::variant<T, E> v_;
};

// The value of a result that only succeeds or fails.
struct Done {
    bool operator==(const Done&) const = default;
};
