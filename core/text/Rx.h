#pragma once
// One compiled ICU regular expression, matched over the UTF-16 code units of a text.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include "text/Result.h"
#include "text/Text.h"

class Rx {
  public:
    // Index 0 is the whole match, index i capture group i; no text where a group did not
    // take part (an empty text where it matched nothing).
    using Match = std::vector<std::optional<std::string>>;

    // A first match: its range in UTF-16 code units and its groups.
    struct Hit {
        Text::Range16 range;
        Match groups;
    };

    // The matcher ran out of its time limit (or failed otherwise): what it found so far is
    // not all there is.
    struct GaveUp {
        bool operator==(const GaveUp&) const = default;
    };
    // A search that either finished or gave up: none when there is no such match.
    using Next = Result<std::optional<Hit>, GaveUp>;

    // Roughly a millisecond of matching per unit.
    static constexpr int32_t kTimeLimit = 200;

    // Compiles case-insensitively. The patterns are constants of the program, so a pattern
    // that does not compile is a programming error and aborts.
    explicit Rx(std::string_view pattern);
    // The auxiliary patterns that are matched case-sensitively.
    static Rx plain(std::string_view pattern);

    std::vector<Match> matches(std::string_view text) const;
    std::vector<Match> matches(const icu::UnicodeString& text) const;
    std::optional<Hit> first(std::string_view text) const;
    std::optional<Hit> first(const icu::UnicodeString& text) const;
    bool found(std::string_view text) const;
    bool found(const icu::UnicodeString& text) const;
    // Literals would otherwise be ambiguous between the UTF-8 and UTF-16 forms.
    std::vector<Match> matches(const char* text) const { return matches(std::string_view(text)); }
    std::optional<Hit> first(const char* text) const { return first(std::string_view(text)); }
    bool found(const char* text) const { return found(std::string_view(text)); }
    // For callers that must not go on with part of the matches: the first match that begins
    // at or after `from` (a UTF-16 index; the text before it still counts for look-behind and
    // word boundaries), or the one that begins exactly at `from`.
    Next next(const icu::UnicodeString& text, int32_t from, int32_t timeLimit = kTimeLimit) const;
    Next at(const icu::UnicodeString& text, int32_t from, int32_t timeLimit = kTimeLimit) const;
    // Every match replaced by `replacement` (ICU replacement syntax, "$1" for a group).
    std::string replace(std::string_view text, std::string_view replacement) const;

    const icu::RegexPattern& re() const { return *re_; }

  private:
    Rx(std::string_view pattern, uint32_t flags);
    std::unique_ptr<icu::RegexMatcher> matcher(const icu::UnicodeString& text,
                                               int32_t timeLimit = kTimeLimit) const;
    static Match groups(const icu::RegexMatcher& m, const icu::UnicodeString& text);

    std::shared_ptr<const icu::RegexPattern> re_;
};
