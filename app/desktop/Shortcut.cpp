/*
 * Turns a key press into a stored shortcut, moves it to and from JSON, and names its keys for a
 * Linux desktop. record and fromJSON both refuse a mask without Control, Option or Command, so
 * neither yields a plain key. The display keeps the macOS glyphs; keys translates them on demand,
 * and text joins what keys returns.
 */
#include "desktop/Shortcut.h"

#include "desktop/KeyMap.h"
#include "text/Text.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cmath>
#include <utility>

namespace {

// Keyed by macOS key code. The views point at string literals, so what keyName returns stays
// valid.
constexpr std::array<std::pair<uint16_t, std::string_view>, 8> names{{
    {49, "Space"},
    {36, "↩"},
    {48, "⇥"},
    {51, "⌫"},
    {123, "←"},
    {124, "→"},
    {126, "↑"},
    {125, "↓"},
}};

// The stored glyphs as a Linux desktop names them.
constexpr std::array<std::pair<std::string_view, std::string_view>, 12> linuxNames{{
    {"↩", "Return"},
    {"⇥", "Tab"},
    {"⌫", "Backspace"},
    {"←", "Left"},
    {"→", "Right"},
    {"↑", "Up"},
    {"↓", "Down"},
    {"⎋", "Esc"},
    {"⌦", "Delete"},
    {"⇞", "Page Up"},
    {"⇟", "Page Down"},
    {"␣", "Space"},
}};

constexpr std::array<std::string_view, 4> modifierGlyphs{"⌃", "⌥", "⇧", "⌘"};

// Integers only; a whole double ("46.0") is the same number to the writers of these files.
std::optional<int64_t> integer(const nlohmann::json& v) {
    if (v.is_number_integer()) return v.get<int64_t>();
    if (v.is_number_float()) {
        double d = v.get<double>();
        // The bound lies below 2^53, up to which a double holds every whole number exactly, and
        // keeps the cast in range. 46.0 gives 46; 46.5 gives none.
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.0e15) return int64_t(d);
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string_view> Shortcut::keyName(uint16_t macKeyCode) {
    for (const auto& [code, name] : names)
        if (code == macKeyCode) return name;
    return std::nullopt;
}

std::optional<Shortcut> Shortcut::record(uint16_t macKeyCode, uint32_t m, std::string_view characters) {
    if ((m & (Carbon::control | Carbon::option | Carbon::command)) == 0) return std::nullopt;
    Shortcut s;
    s.keyCode = macKeyCode;
    // modifiers starts at 0 and gains each bit at most once, so adding works like or-ing: Control
    // with Command gives 4096 + 256 = 4352. Other bits of m are dropped; fromJSON would refuse
    // them.
    if (m & Carbon::control) s.display += "⌃", s.modifiers += Carbon::control;
    if (m & Carbon::option) s.display += "⌥", s.modifiers += Carbon::option;
    if (m & Carbon::shift) s.display += "⇧", s.modifiers += Carbon::shift;
    if (m & Carbon::command) s.display += "⌘", s.modifiers += Carbon::command;
    if (auto name = keyName(macKeyCode))
        s.display += *name;
    else if (characters.empty())
        s.display += "?";
    else
        s.display += Text::uppercased(Text::sanitize(characters));
    return s;
}

std::vector<std::string> Shortcut::keys() const {
    std::vector<std::string> out;
    if (modifiers & Carbon::control) out.emplace_back("Ctrl");
    if (modifiers & Carbon::option) out.emplace_back("Alt");
    if (modifiers & Carbon::shift) out.emplace_back("Shift");
    if (modifiers & Carbon::command) out.emplace_back("Super");
    std::string_view key = display;
    // Passes repeat until one removes nothing, because a stored display may order its glyphs
    // differently from modifierGlyphs: "⌘⌃M" loses ⌘ in the first pass and ⌃ in the second,
    // leaving "M".
    for (bool stripped = true; stripped;) {
        stripped = false;
        for (const std::string_view glyph : modifierGlyphs)
            if (key.substr(0, glyph.size()) == glyph) key.remove_prefix(glyph.size()), stripped = true;
    }
    // An empty display, or one of modifier glyphs alone, shows "?" as its key.
    std::string name(key.empty() ? std::string_view("?") : key);
    for (const auto& [glyph, shown] : linuxNames)
        if (key == glyph) name = shown;
    out.push_back(std::move(name));
    return out;
}

std::string Shortcut::text() const {
    std::string out;
    for (const std::string& key : keys())
        out += (out.empty() ? "" : "+") + key;
    return out;
}

std::string Shortcut::toJSON() const {
    nlohmann::ordered_json j;
    j["keyCode"] = keyCode;
    j["modifiers"] = modifiers;
    j["display"] = display;
    // Invalid UTF-8 in display becomes the replacement character; the default handler would throw.
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<Shortcut> Shortcut::fromJSON(std::string_view json) {
    // With exceptions off, malformed text gives a discarded value, which is not an object and so
    // ends at the next check.
    auto j = nlohmann::json::parse(json, nullptr, false);
    if (!j.is_object()) return std::nullopt;
    auto code = j.find("keyCode"), mods = j.find("modifiers"), display = j.find("display");
    if (code == j.end() || mods == j.end() || display == j.end() || !display->is_string())
        return std::nullopt;
    auto k = integer(*code), m = integer(*mods);
    if (!k || !m) return std::nullopt;
    if (*k < 0 || *k > KeyMap::maxMacKeyCode || *m < 0 || (*m & ~int64_t(Carbon::all)) != 0)
        return std::nullopt;
    // Without Control, Option or Command the hot key would take a plain key from every app.
    if ((*m & (Carbon::control | Carbon::option | Carbon::command)) == 0) return std::nullopt;
    return Shortcut{*k, *m, display->get<std::string>()};
}
