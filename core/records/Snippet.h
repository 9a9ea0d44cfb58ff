#pragma once
// A short trigger the user types that is replaced by a longer text with placeholders.
// Stored as a JSON array under "snippets".

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>
#include <unicode/locid.h>

#include "records/Records.h"
#include "text/Instant.h"

struct Snippet {
    std::string id; // upper-case UUID text
    std::string trigger;
    std::string text;

    struct Expansion {
        std::string text;
        // Characters from the caret mark to the end of the text; 0 without a mark.
        size_t cursorBack = 0;
        bool operator==(const Expansion&) const = default;
    };

    Snippet(std::string trigger, std::string text); // a fresh random id

    // The snippet whose trigger the typed text ends with (characters compared canonically,
    // case-sensitive): triggers of 2 characters or more and non-empty texts only; the
    // longest trigger wins, then the earliest in the list.
    static const Snippet* match(std::string_view typed, std::span<const Snippet> snippets);

    // The same match over one list whose triggers are normalized once and indexed by their
    // last character, for a match per typed key. Holds its own copy of the list.
    class Matcher {
      public:
        explicit Matcher(std::span<const Snippet> snippets);
        const Snippet* match(std::string_view typed) const;
        // Its place in the list.
        std::optional<size_t> find(std::string_view typed) const;

      private:
        std::vector<Snippet> snippets_;
        // Last character of a trigger to (trigger's characters, place in the list), in
        // list order.
        std::unordered_map<std::string, std::vector<std::pair<std::vector<std::string>, size_t>>> byLast_;
    };

    // Fills in {date}, {time}, {date:pattern}, {clipboard} and {cursor}, formatting dates in
    // ICU's default time zone; any other name between braces stays as written.
    static Expansion expand(std::string_view text, Instant now, const std::optional<std::string>& clipboard,
                            const icu::Locale& locale);

    nlohmann::json toJson() const;
    // All three keys are required, each a text, "id" a UUID.
    static std::optional<Snippet> fromJson(const nlohmann::json& object);
    // One object that does not read makes the whole list unreadable.
    static Decoded<std::vector<Snippet>> fromJsonList(const nlohmann::json& array);
    static Decoded<std::vector<Snippet>> decodeList(std::optional<std::string_view> stored);
    static std::string encodeList(const std::vector<Snippet>& snippets);

    bool operator==(const Snippet&) const = default;
};
