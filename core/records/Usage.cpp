/*
 * Counts uses of named actions per calendar day and turns the counts into daily totals, rankings
 * and JSON. Recording writes into one sorted map, `days`; the two queries step back from `now` a
 * calendar day at a time and look each day up by a key built with the same function. Sums go
 * through one saturating addition. Loading is all or nothing: a single bad count rejects the whole
 * record.
 */
#include "records/Usage.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <memory>

#include <unicode/gregocal.h>

#include "actions/Action.h"

namespace {

using json = nlohmann::json;

std::unique_ptr<icu::GregorianCalendar> gregorian(const icu::TimeZone* zone) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::GregorianCalendar> calendar;
    if (zone)
        calendar = std::make_unique<icu::GregorianCalendar>(*zone, status);
    else
        calendar = std::make_unique<icu::GregorianCalendar>(status);
    if (U_FAILURE(status)) return nullptr;
    return calendar;
}

// `now` moved back by k days at the same wall-clock time; none when ICU cannot form it.
std::optional<Instant> daysBefore(icu::Calendar& calendar, Instant now, int k) {
    UErrorCode status = U_ZERO_ERROR;
    // Set afresh on each call, so a loop can reuse one calendar without the moves adding up.
    calendar.setTime(Instants::toUDate(now), status);
    // Calendar arithmetic, not 24-hour steps: at 00:30 after a 23-hour day, 24 hours back is 23:30
    // two dates earlier, and the short day would be skipped.
    calendar.add(UCAL_DATE, -k, status);
    UDate moved = calendar.getTime(status);
    if (U_FAILURE(status)) return std::nullopt;
    return Instants::fromUDate(moved);
}

// Stored counts can be anything a hand-edited file holds; a sum stops at the ends of the
// range instead of wrapping round to a count of the other sign.
int64_t plus(int64_t a, int64_t b) {
    int64_t sum;
    // Only operands of the same sign can overflow, so the sign of b tells which end was passed:
    // INT64_MAX plus 1 stays INT64_MAX.
    if (__builtin_add_overflow(a, b, &sum)) return b > 0 ? INT64_MAX : INT64_MIN;
    return sum;
}

int64_t total(const std::map<std::string, int64_t>& counts) {
    int64_t sum = 0;
    for (const auto& [name, count] : counts)
        sum = plus(sum, count);
    return sum;
}

} // namespace

std::string Usage::key(Instant date, const icu::TimeZone* zone) {
    auto calendar = gregorian(zone);
    UErrorCode status = U_ZERO_ERROR;
    int year = 1970, month = 1, day = 1;
    if (calendar) {
        calendar->setTime(Instants::toUDate(date), status);
        // The extended year counts through year zero, so it never repeats across eras.
        year = calendar->get(UCAL_EXTENDED_YEAR, status);
        month = calendar->get(UCAL_MONTH, status) + 1;
        day = calendar->get(UCAL_DATE, status);
    }
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
    return text;
}

void Usage::record(std::string_view name, Instant date) {
    auto& count = days[key(date)][std::string(name)];
    count = plus(count, 1);
    // The line that finds `count` adds at most one day, so one erase undoes the growth. It must
    // come after the increment, because `count` may refer into the erased day.
    if (days.size() > kMaxDays) days.erase(days.begin());
}

std::vector<Usage::DayTotal> Usage::lastDays(int n, Instant now, const icu::TimeZone* zone) const {
    std::vector<DayTotal> out;
    auto calendar = gregorian(zone);
    if (!calendar || n <= 0) return out;
    // With n = 3, k runs 2, 1, 0. A day without counts is kept with total 0, but one ICU cannot
    // form is left out, so the result can be shorter than n.
    for (int k = n - 1; k >= 0; --k) {
        auto day = daysBefore(*calendar, now, k);
        if (!day) continue;
        auto it = days.find(key(*day, zone));
        out.push_back({*day, it == days.end() ? 0 : total(it->second)});
    }
    return out;
}

std::vector<Usage::ActionCount> Usage::top(int n, Instant now, const icu::TimeZone* zone) const {
    std::map<std::string, int64_t> totals;
    auto calendar = gregorian(zone);
    if (!calendar || n <= 0) return {};
    for (int k = 0; k < n; ++k) {
        auto day = daysBefore(*calendar, now, k);
        if (!day) continue;
        auto it = days.find(key(*day, zone));
        if (it == days.end()) continue;
        for (const auto& [name, count] : it->second)
            totals[name] = plus(totals[name], count);
    }
    std::vector<ActionCount> out;
    // Filled in name order, which the stable sort keeps for ties: copy 3, cut 5, trim 3 becomes
    // cut, copy, trim.
    for (const auto& [name, count] : totals)
        out.push_back({name, count});
    // The map gives names in byte order, which for UTF-8 is code-point order.
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.count > b.count; });
    return out;
}

int64_t Usage::secondsSaved(std::string_view name) {
    auto action = Action::parse(name);
    if (!action) return 2;
    if (action->isAI()) return 45;
    switch (*action) {
    case Action::cut:
    case Action::copy:
    case Action::paste:
        return 1;
    case Action::upper:
    case Action::lower:
    case Action::title:
    case Action::trim:
    case Action::dotsToLines:
        return 8;
    default:
        return 12;
    }
}

nlohmann::json Usage::toJson() const {
    json byDay = json::object();
    for (const auto& [day, counts] : days) {
        // Starts as an object, not null, so a day without counts is written as {} and fromJson
        // accepts it.
        json names = json::object();
        for (const auto& [name, count] : counts)
            names[name] = count;
        byDay[day] = names;
    }
    return json{{"days", byDay}};
}

std::optional<Usage> Usage::fromJson(const nlohmann::json& object) {
    if (!object.is_object()) return std::nullopt;
    auto it = object.find("days");
    if (it == object.end() || !it->is_object()) return std::nullopt;
    Usage usage;
    for (const auto& [day, counts] : it->items()) {
        if (!counts.is_object()) return std::nullopt;
        auto& stored = usage.days[day];
        for (const auto& [name, count] : counts.items()) {
            // is_number_integer also holds for unsigned values, and one above INT64_MAX would turn
            // negative when converted, so 9223372036854775808 is refused. The bound on floats
            // keeps their cast within int64_t; 2.5 fails the truncation test.
            if (count.is_number_integer() &&
                !(count.is_number_unsigned() && count.get<uint64_t>() > INT64_MAX)) {
                stored[name] = count.get<int64_t>();
            } else if (count.is_number_float() && std::trunc(count.get<double>()) == count.get<double>() &&
                       std::fabs(count.get<double>()) < 9.0e18) {
                // A count written as 3.0 is still a whole count.
                stored[name] = static_cast<int64_t>(count.get<double>());
            } else {
                return std::nullopt;
            }
        }
    }
    return usage;
}

Decoded<Usage> Usage::decode(std::optional<std::string_view> stored) {
    if (!stored) return Decoded<Usage>::missing();
    // The last argument turns exceptions off: bad text gives a discarded value instead.
    json parsed = json::parse(stored->begin(), stored->end(), nullptr, false);
    if (parsed.is_discarded()) return Decoded<Usage>::unreadable("usage: not JSON");
    auto usage = fromJson(parsed);
    if (!usage) return Decoded<Usage>::unreadable("usage: not a usage record");
    return Decoded<Usage>::ok(std::move(*usage));
}

// With the replace handler, a name that is not valid UTF-8 is written with U+FFFD; the default
// handler would throw.
std::string Usage::encode() const {
    return toJson().dump(-1, ' ', false, json::error_handler_t::replace);
}
