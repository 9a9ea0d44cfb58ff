#pragma once
// The app's enumerations with stored names share one idiom: a table per enumeration
// (EnumTable<E>) lists every case with its stored text, in declaration order, and may
// name the case a text that names no case falls back to. name(), parse<E>(),
// parseOrDefault<E>() and allCases<E>() read the table.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

template <class E> struct EnumTable;

// The stored text of a case (also its identifier).
template <class E> constexpr std::string_view name(E value) {
    for (const auto& [c, text] : EnumTable<E>::cases)
        if (c == value) return text;
    return {};
}

// Exact, case-sensitive match against the stored texts.
template <class E> constexpr std::optional<E> parse(std::string_view text) {
    for (const auto& [c, name] : EnumTable<E>::cases)
        if (name == text) return c;
    return std::nullopt;
}

// A stored value: absent or naming no case gives the default case.
template <class E> constexpr E parseOrDefault(std::optional<std::string_view> text) {
    if (!text) return EnumTable<E>::fallback;
    return parse<E>(*text).value_or(EnumTable<E>::fallback);
}

// Every case in declaration order.
template <class E> constexpr auto allCases() {
    std::array<E, EnumTable<E>::cases.size()> out{};
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = EnumTable<E>::cases[i].first;
    return out;
}
