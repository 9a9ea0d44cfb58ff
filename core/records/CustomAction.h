#pragma once
// A user-defined AI action: a name, an instruction for Claude, an optional chain of built-in
// steps and what happens to the result. Stored as a JSON array under "customActions".

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "actions/Action.h"
#include "records/Records.h"

struct CustomAction {
    // What happens to the answer; the stored value is the case name.
    class Finish {
      public:
        enum Value : uint8_t { show, replace, copy };

        constexpr Finish(Value value) : value_(value) {}
        constexpr operator Value() const { return value_; }

        static std::optional<Finish> parse(std::string_view id);
        static const std::array<Finish, 3>& allCases();
        std::string_view id() const;   // "show", "replace", "copy"
        std::string_view name() const; // "Show", "Replace", "Copy"

      private:
        Value value_;
    };

    std::string id; // upper-case UUID text
    std::string name;
    std::string prompt;
    // Stored action identifiers, kept as they are even when one names no action.
    std::vector<std::string> steps;
    Finish finish = Finish::show;

    // A new action with a fresh random id.
    explicit CustomAction(std::string name, std::string prompt = {}, std::vector<std::string> steps = {},
                          Finish finish = Finish::show);

    // The starter list, made once per run (so its ids stay the same until it is saved).
    static const std::vector<CustomAction>& examples();
    // The built-in actions the chain editor offers as steps.
    static std::span<const Action> stepChoices();

    // All five keys, always.
    nlohmann::json toJson() const;
    // Reads one stored object; none when it does not read.
    static std::optional<CustomAction> fromJson(const nlohmann::json& object);

    // A stored array: one object that does not read makes the whole list unreadable.
    static Decoded<std::vector<CustomAction>> fromJsonList(const nlohmann::json& array);
    // The same from stored JSON text; no text is missing.
    static Decoded<std::vector<CustomAction>> decodeList(std::optional<std::string_view> stored);
    static std::string encodeList(const std::vector<CustomAction>& actions);

    bool operator==(const CustomAction&) const = default;
};
