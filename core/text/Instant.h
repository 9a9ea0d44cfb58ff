#pragma once
// Points in time as the library passes them around, and the conversions to ICU's UDate
// (milliseconds since 1970) and to the stored form (seconds since 1 January 2001).

#include <chrono>

using Instant = std::chrono::sys_time<std::chrono::milliseconds>;

namespace Instants {

constexpr double kReferenceOffset = 978307200.0; // 2001-01-01T00:00:00Z in Unix seconds

inline double toUDate(Instant t) {
    return static_cast<double>(t.time_since_epoch().count());
}
inline Instant fromUDate(double ms) {
    return Instant(std::chrono::milliseconds(static_cast<long long>(ms)));
}
inline double toReferenceSeconds(Instant t) {
    return toUDate(t) / 1000.0 - kReferenceOffset;
}
inline Instant fromReferenceSeconds(double s) {
    return fromUDate((s + kReferenceOffset) * 1000.0);
}
inline double toUnixSeconds(Instant t) {
    return toUDate(t) / 1000.0;
}
inline Instant fromUnixSeconds(double s) {
    return fromUDate(s * 1000.0);
}
inline Instant now() {
    return std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
}

} // namespace Instants
