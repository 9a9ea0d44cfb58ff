/*
 * Each setting is an enum with an EnumTable specialisation beside it, which pairs the values with
 * their text names and gives one of them as the fallback. The accent also has a colour, looked up
 * by color().
 */
#pragma once
// The three appearance settings of the bar: theme, button labels and accent colour.

#include <array>
#include <optional>
#include <string_view>
#include <utility>

#include <QColor>

#include "model/EnumNames.h"

enum class BarTheme { dark, light, system };
enum class ButtonLabels { icons, text, both };
enum class AccentChoice { blue, purple, pink, orange, green };

template <> struct EnumTable<BarTheme> {
    // The count is written out: with fewer pairs than it says, the rest would be dark with an
    // empty name.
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
    // A new accent needs a pair here, a higher count and a case in color(), which otherwise
    // returns blue for it.
    static constexpr std::array<std::pair<AccentChoice, std::string_view>, 5> cases{
        {{AccentChoice::blue, "blue"},
         {AccentChoice::purple, "purple"},
         {AccentChoice::pink, "pink"},
         {AccentChoice::orange, "orange"},
         {AccentChoice::green, "green"}}};
    static constexpr AccentChoice fallback = AccentChoice::blue;
};

// The accent's sRGB colour at opacity 1.
QColor color(AccentChoice accent);
