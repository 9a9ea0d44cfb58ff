#pragma once
// The three appearance settings of the bar: theme, button labels and accent colour.

#include <array>
#include <optional>
#include <string_view>
#include <utility>

#include <QColor>

enum class BarTheme { dark, light, system };
enum class ButtonLabels { icons, text, both };
enum class AccentChoice { blue, purple, pink, orange, green };

// One table per enumeration: every case with its stored text, in declaration order, and the
// case a stored text that names no case falls back to.
template <class E> struct EnumTable;

template <> struct EnumTable<BarTheme> {
    static constexpr std::array<std::pair<BarTheme, std::string_view>, 3> cases{
        {{BarTheme::dark, "dark"}, {BarTheme::light, "light"}, {BarTheme::system, "system"}}};
    static constexpr BarTheme fallback = BarTheme::dark;
};

template <> struct EnumTable<ButtonLabels> {
    static constexpr std::array<std::pair<ButtonLabels, std::string_view>, 3> cases{
        {{ButtonLabels::icons, "icons"}, {ButtonLabels::text, "text"}, {ButtonLabels::both, "both"}}};
    static constexpr ButtonLabels fallback = ButtonLabels::icons;
};

template <> struct EnumTable<AccentChoice> {
    static constexpr std::array<std::pair<AccentChoice, std::string_view>, 5> cases{
        {{AccentChoice::blue, "blue"},
         {AccentChoice::purple, "purple"},
         {AccentChoice::pink, "pink"},
         {AccentChoice::orange, "orange"},
         {AccentChoice::green, "green"}}};
    static constexpr AccentChoice fallback = AccentChoice::blue;
};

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

// The accent's sRGB colour at opacity 1.
QColor color(AccentChoice accent);
