#pragma once
// What a selection is: seventeen cases in a fixed order, most with a payload.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "text/Instant.h"

struct ColorFormats {
    std::string hex; // "#" and six upper-case hex digits
    std::string rgb; // "rgb(R, G, B)"
    std::string hsl; // "hsl(H, S%, L%)"
    // The rows the colour-formats action shows: ("HEX", hex), ("RGB", rgb), ("HSL", hsl).
    std::array<std::pair<std::string, std::string>, 3> all() const;
    // Two colours are the same colour when their hex texts are.
    bool operator==(const ColorFormats& other) const { return hex == other.hex; }
};

struct ZonedTime {
    int hour = 0;
    int minute = 0;
    std::optional<std::string> zone; // an upper-case key of Detector::offsets
    // When this time falls on the calendar day of `now` (in its zone, else the ICU default
    // zone); none for a zone outside the table. Defined with the time reader.
    std::optional<Instant> instant(Instant now) const;
    bool operator==(const ZonedTime&) const = default;
};

struct UnitResult {
    double value = 0;
    std::string unit;
    std::string text() const; // Num::format(value) + " " + unit
    bool operator==(const UnitResult&) const = default;
};

struct Kind {
    struct Email {
        std::string address;
        bool operator==(const Email&) const = default;
    };
    struct Url {
        std::string url;
        bool operator==(const Url&) const = default;
    }; // a valid absolute URL
    struct Color {
        ColorFormats formats;
        bool operator==(const Color&) const = default;
    };
    struct Duration {
        int64_t seconds = 0;
        bool operator==(const Duration&) const = default;
    };
    struct Date {
        Instant date;
        bool hasTime = false;
        bool operator==(const Date&) const = default;
    };
    struct Time {
        ZonedTime time;
        bool operator==(const Time&) const = default;
    };
    struct Money {
        double amount = 0;
        std::string code;
        bool operator==(const Money&) const = default;
    };
    struct Unit {
        UnitResult result;
        bool operator==(const Unit&) const = default;
    };
    struct Math {
        double value = 0;
        bool operator==(const Math&) const = default;
    };
    struct Address {
        std::string address;
        bool operator==(const Address&) const = default;
    };
    struct Long {
        int64_t words = 0;
        bool operator==(const Long&) const = default;
    };
    struct Phone {
        std::string number;
        bool operator==(const Phone&) const = default;
    };
    struct Path {
        std::string path;
        bool operator==(const Path&) const = default;
    };
    struct Word {
        std::string word;
        bool operator==(const Word&) const = default;
    };
    struct Error {
        bool operator==(const Error&) const = default;
    };
    struct Json {
        bool operator==(const Json&) const = default;
    };
    struct Text {
        bool operator==(const Text&) const = default;
    };

    using Value = std::variant<Email, Url, Color, Duration, Date, Time, Money, Unit, Math, Address, Long,
                               Phone, Path, Word, Error, Json, Text>;
    Value value = Text{};

    Kind() = default;
    template <class T, class = std::enable_if_t<std::is_constructible_v<Value, T>>>
    Kind(T payload) : value(std::move(payload)) {}

    // The key of the per-kind off switch and, upper-cased, the bar's kind label.
    std::string_view name() const;
    size_t index() const { return value.index(); }
    template <class T> bool is() const { return std::holds_alternative<T>(value); }
    template <class T> const T* as() const { return std::get_if<T>(&value); }
    bool operator==(const Kind&) const = default;
};

// The names in case order.
inline constexpr std::string_view kKindNames[] = {"email", "link", "colour", "duration", "date",      "time",
                                                  "money", "unit", "maths",  "address",  "long text", "phone",
                                                  "file",  "word", "error",  "json",     "text"};
