/*
 * Compiles a pattern once and runs each search with a new matcher, so searches share only the
 * compiled pattern. The UTF-8 forms convert to UTF-16 and pass on to the others. The plain
 * searches treat a timeout like the end of the matches, while the two positioned searches report
 * it as a separate outcome.
 */
#include "text/Rx.h"

#include <cstdio>
#include <cstdlib>

Rx::Rx(std::string_view pattern) : Rx(pattern, UREGEX_CASE_INSENSITIVE) {}

Rx Rx::plain(std::string_view pattern) {
    return Rx(pattern, 0);
}

Rx::Rx(std::string_view pattern, uint32_t flags) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError{};
    std::unique_ptr<icu::RegexPattern> compiled(
        icu::RegexPattern::compile(Text::u16(pattern), flags, parseError, status));
    if (U_FAILURE(status) || !compiled) {
        std::fprintf(stderr, "Brisel: pattern does not compile (%s): %.*s\n", u_errorName(status),
                     static_cast<int>(pattern.size()), pattern.data());
        std::abort();
    }
    // Copies of an Rx share this one pattern. The matching methods dereference it without a check,
    // which the abort above allows.
    re_ = std::move(compiled);
}

// A runaway pattern on a hostile selection gives up instead of freezing the caller.
std::unique_ptr<icu::RegexMatcher> Rx::matcher(const icu::UnicodeString& text, int32_t timeLimit) const {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> m(re_->matcher(text, status));
    if (U_FAILURE(status)) return nullptr;
    m->setTimeLimit(timeLimit, status);
    if (U_FAILURE(status)) return nullptr;
    return m;
}

Rx::Match Rx::groups(const icu::RegexMatcher& m, const icu::UnicodeString& text) {
    Match out;
    // groupCount leaves out group 0, hence the <=. For (\d+)(x)? on "12" the result is "12", "12"
    // and no text.
    for (int32_t g = 0; g <= m.groupCount(); ++g) {
        UErrorCode status = U_ZERO_ERROR;
        const int32_t s = m.start(g, status);
        const int32_t e = m.end(g, status);
        // ICU gives start -1 for a group that took no part; a group that matched nothing has s
        // equal to e and yields an empty text.
        if (U_FAILURE(status) || s < 0)
            out.emplace_back(std::nullopt);
        else
            out.emplace_back(Text::u8(text, {s, e - s}));
    }
    return out;
}

std::vector<Rx::Match> Rx::matches(std::string_view text) const {
    return matches(Text::u16(text));
}

std::vector<Rx::Match> Rx::matches(const icu::UnicodeString& text) const {
    std::vector<Match> out;
    auto m = matcher(text);
    if (!m) return out;
    UErrorCode status = U_ZERO_ERROR;
    // A timeout also ends the loop, and the matches found before it are still returned.
    while (m->find(status) && U_SUCCESS(status))
        out.push_back(groups(*m, text));
    return out;
}

std::optional<Rx::Hit> Rx::first(std::string_view text) const {
    return first(Text::u16(text));
}

std::optional<Rx::Hit> Rx::first(const icu::UnicodeString& text) const {
    auto m = matcher(text);
    if (!m) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    if (!m->find(status) || U_FAILURE(status)) return std::nullopt;
    const int32_t s = m->start(status);
    const int32_t e = m->end(status);
    if (U_FAILURE(status)) return std::nullopt;
    return Hit{{s, e - s}, groups(*m, text)};
}

bool Rx::found(std::string_view text) const {
    return found(Text::u16(text));
}

bool Rx::found(const icu::UnicodeString& text) const {
    auto m = matcher(text);
    if (!m) return false;
    UErrorCode status = U_ZERO_ERROR;
    return m->find(status) && U_SUCCESS(status);
}

Rx::Next Rx::next(const icu::UnicodeString& text, int32_t from, int32_t timeLimit) const {
    // Tested first because ICU reports an index past the end as an error, which would come out as
    // GaveUp. An index equal to the length is still searched, since an empty match can sit there.
    // The result returned here is ok() yet holds no Hit, so callers must test both levels.
    if (from > text.length()) return std::optional<Hit>();
    auto m = matcher(text, timeLimit);
    if (!m) return GaveUp{};
    UErrorCode status = U_ZERO_ERROR;
    const bool found = m->find(from, status);
    // The status comes before `found`, because a search that timed out also returns false.
    if (U_FAILURE(status)) return GaveUp{};
    if (!found) return std::optional<Hit>();
    const int32_t s = m->start(status), e = m->end(status);
    if (U_FAILURE(status)) return GaveUp{};
    return std::optional<Hit>(Hit{{s, e - s}, groups(*m, text)});
}

Rx::Next Rx::at(const icu::UnicodeString& text, int32_t from, int32_t timeLimit) const {
    if (from > text.length()) return std::optional<Hit>();
    auto m = matcher(text, timeLimit);
    if (!m) return GaveUp{};
    UErrorCode status = U_ZERO_ERROR;
    m->region(from, text.length(), status);
    // Transparent bounds let look-behind and \b see the text before `from`; without anchoring
    // bounds, ^ does not match at `from` merely because the region starts there. On "ab" from 1,
    // (?<=a)b matches and ^b does not.
    m->useTransparentBounds(true);
    m->useAnchoringBounds(false);
    const bool found = U_SUCCESS(status) && m->lookingAt(status);
    if (U_FAILURE(status)) return GaveUp{};
    if (!found) return std::optional<Hit>();
    const int32_t s = m->start(status), e = m->end(status);
    if (U_FAILURE(status)) return GaveUp{};
    return std::optional<Hit>(Hit{{s, e - s}, groups(*m, text)});
}

std::string Rx::replace(std::string_view text, std::string_view replacement) const {
    // The matcher refers to this string without copying it, so it must be a local that outlives m.
    const icu::UnicodeString source = Text::u16(text);
    auto m = matcher(source);
    if (!m) return std::string(text);
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString result = m->replaceAll(Text::u16(replacement), status);
    // A failure part way returns the input unchanged, never a text with only some matches
    // replaced.
    if (U_FAILURE(status)) return std::string(text);
    return Text::u8(result);
}
