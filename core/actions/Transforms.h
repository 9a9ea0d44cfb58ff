#pragma once
// Pure text functions: the local case and tidy edits, the link cleaner, the web-search and
// mail links, and the bar's character and word counter.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The user's web search engine; its identifier is the stored setting.
class SearchEngine {
  public:
    enum Value : uint8_t { google, duckDuckGo, bing, brave };

    constexpr SearchEngine(Value value) : value_(value) {}
    constexpr operator Value() const { return value_; }

    static std::optional<SearchEngine> parse(std::string_view id);
    static const std::array<SearchEngine, 4>& allCases();

    std::string_view id() const;   // "google", "duckDuckGo", ...
    std::string_view name() const; // "Google", "DuckDuckGo", ...
    // The engine's search page, without a query.
    std::string_view searchAddress() const;

  private:
    Value value_;
};

namespace Transforms {

// Case mappings by the rules of ICU's default locale (the user's current locale).
std::string upper(std::string_view text);
std::string lower(std::string_view text);
// Lowered, then the first letter of every word (ICU word boundaries) in title case.
std::string title(std::string_view text);

// Runs of spaces and tabs become one space; every line and then the whole text trimmed.
std::string trimSpaces(std::string_view text);
// ".", "!" or "?" followed by spaces or tabs: the mark and one line feed.
std::string dotsToLines(std::string_view text);

// The URL without its tracking query items; the items that stay keep their text exactly.
// A text that cannot be split or rebuilt comes back unchanged.
std::string cleanLink(std::string_view url);
// The engine's search page for the first 500 characters of the trimmed text; none for a
// blank text.
std::optional<std::string> searchURL(std::string_view text, SearchEngine engine);
// "mailto:" and the address as the path, encoded; neither trimmed nor checked.
std::optional<std::string> mailURL(std::string_view address);

// "c chars · w words", singular for 1.
std::string counts(std::string_view text);

} // namespace Transforms
