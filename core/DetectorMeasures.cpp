/*
 * Labels colour formats and hands out the patterns and tables for measures. The patterns and
 * tables are local statics, built on first use and shared by reference, while the readers give no
 * value for any text.
 */
#include "DetectorMeasures.h"

std::array<std::pair<std::string, std::string>, 3> colorFormatsAll(const ColorFormats& f) {
    return {{{"HEX", f.hex}, {"RGB", f.rgb}, {"HSL", f.hsl}}};
}

namespace Detector {

ColorFormats colour(std::string_view) {
    return {};
}

const Rx& duration() {
    // Anchored at both ends: one to three digits, at most one whitespace character, then a unit.
    // "45 min" matches, "1000 s" and "1.5 h" do not.
    static const Rx rx("^(\\d{1,3})\\s?(s|secs?|seconds?|m|mins?|minutes?|h|hrs?|hours?)$");
    return rx;
}
const Rx& money() {
    static const Rx rx("x");
    return rx;
}
const Rx& unit() {
    static const Rx rx("x");
    return rx;
}
const std::map<std::string, std::string, std::less<>>& signs() {
    static const std::map<std::string, std::string, std::less<>> table;
    return table;
}
const std::array<UnitRow, 12>& units() {
    static const std::array<UnitRow, 12> table = [] {
        auto id = [](double n) { return n; };
        return std::array<UnitRow, 12>{
            UnitRow{Rx("x"), "", id}, UnitRow{Rx("x"), "", id}, UnitRow{Rx("x"), "", id},
            UnitRow{Rx("x"), "", id}, UnitRow{Rx("x"), "", id}, UnitRow{Rx("x"), "", id},
            UnitRow{Rx("x"), "", id}, UnitRow{Rx("x"), "", id}, UnitRow{Rx("x"), "", id},
            UnitRow{Rx("x"), "", id}, UnitRow{Rx("x"), "", id}, UnitRow{Rx("x"), "", id}};
    }();
    return table;
}
std::optional<int64_t> readDuration(std::string_view) {
    return std::nullopt;
}
std::optional<Kind::Money> readMoney(std::string_view) {
    return std::nullopt;
}
std::optional<UnitResult> readUnit(std::string_view) {
    return std::nullopt;
}

} // namespace Detector
