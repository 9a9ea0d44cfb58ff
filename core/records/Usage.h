#pragma once
// Per-day use counts of the actions, kept on the machine for the settings window's chart,
// the most used actions and the time-saved estimate. Stored as JSON under "usage".

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>
#include <unicode/timezone.h>

#include "records/Records.h"
#include "text/Instant.h"

struct Usage {
    static constexpr size_t kMaxDays = 100;

    // Day key "YYYY-MM-DD" to action name to count.
    std::map<std::string, std::map<std::string, int64_t>> days;

    struct DayTotal {
        Instant day;
        int64_t total = 0;
        bool operator==(const DayTotal&) const = default;
    };
    struct ActionCount {
        std::string action;
        int64_t count = 0;
        bool operator==(const ActionCount&) const = default;
    };

    // Adds one use on the date's day, then drops the oldest day when more than 100 remain.
    void record(std::string_view name, Instant date);
    // The last n days, oldest first, ending with the day of `now`.
    std::vector<DayTotal> lastDays(int n, Instant now, const icu::TimeZone* zone = nullptr) const;
    // Every name used in the last n days, most used first, equal counts by name.
    std::vector<ActionCount> top(int n, Instant now, const icu::TimeZone* zone = nullptr) const;
    // A rough estimate of the seconds one use of the name saves.
    static int64_t secondsSaved(std::string_view name);

    // The Gregorian year, month and day of the date in the zone (ICU's default zone when
    // none). Always Gregorian, whatever calendar the user's locale uses: the keys must sort
    // as the days do, or pruning could drop the newest day.
    static std::string key(Instant date, const icu::TimeZone* zone = nullptr);

    nlohmann::json toJson() const;
    // Requires "days": an object of objects of integer counts.
    static std::optional<Usage> fromJson(const nlohmann::json& object);
    static Decoded<Usage> decode(std::optional<std::string_view> stored);
    std::string encode() const;

    bool operator==(const Usage&) const = default;
};
