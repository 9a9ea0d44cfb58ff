/*
 * Finds the snippet whose trigger ends the typed text, expands its placeholders, and reads and
 * writes snippets as JSON. Matching works on lists of normalized characters: the matcher files
 * each usable trigger under its last character, so a lookup compares only the triggers in one
 * bucket. Expansion is a single pass from left to right that copies plain text and replaces known
 * names between braces. Stored lists go through the shared list helpers, which call fromJson() and
 * toJson() for each record.
 */
#include "records/Snippet.h"

#include <memory>

#include <unicode/datefmt.h>
#include <unicode/normalizer2.h>
#include <unicode/smpdtfmt.h>

#include "records/StoredList.h"
#include "text/Instant.h"
#include "text/Text.h"

namespace {

using json = nlohmann::json;

// NFC gives an accented letter the same form whether it was typed as one code point or as a letter
// and a combining mark. If ICU fails, the text is split as it is.
std::vector<std::string> nfcCharacters(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return Text::characters(text);
    icu::UnicodeString normal = nfc->normalize(Text::u16(text), status);
    if (U_FAILURE(status)) return Text::characters(text);
    return Text::characters(Text::u8(normal));
}

bool endsWith(const std::vector<std::string>& typed, const std::vector<std::string>& trigger) {
    // Must come first: std::equal reads as many characters from typed as the trigger has.
    if (trigger.size() > typed.size()) return false;
    return std::equal(trigger.rbegin(), trigger.rend(), typed.rbegin());
}

// A fresh formatter for each placeholder; none when ICU refuses the style or pattern.
std::string formatted(std::unique_ptr<icu::DateFormat> format, Instant now) {
    if (!format) return {};
    icu::UnicodeString out;
    format->format(Instants::toUDate(now), out);
    return Text::u8(out);
}

std::string withStyle(Instant now, const icu::Locale& locale, bool date) {
    std::unique_ptr<icu::DateFormat> format(
        date ? icu::DateFormat::createDateInstance(icu::DateFormat::kMedium, locale)
             : icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, locale));
    return formatted(std::move(format), now);
}

std::string withPattern(Instant now, const icu::Locale& locale, std::string_view pattern) {
    // So "{date:}" expands to nothing.
    if (pattern.empty()) return {};
    UErrorCode status = U_ZERO_ERROR;
    auto format = std::make_unique<icu::SimpleDateFormat>(Text::u16(pattern), locale, status);
    if (U_FAILURE(status)) return {};
    return formatted(std::move(format), now);
}

} // namespace

Snippet::Snippet(std::string trigger, std::string text)
    : id(Records::newUuid()), trigger(std::move(trigger)), text(std::move(text)) {}

// Normalizes the whole list on every call, so repeated lookups are better served by one Matcher
// that is kept. The result points into the caller's span.
const Snippet* Snippet::match(std::string_view typed, std::span<const Snippet> snippets) {
    // The caller's own element, not the matcher's copy.
    const std::optional<size_t> found = Matcher(snippets).find(typed);
    return found ? &snippets[*found] : nullptr;
}

Snippet::Matcher::Matcher(std::span<const Snippet> snippets) : snippets_(snippets.begin(), snippets.end()) {
    // The stored index is the place in the full list, counting skipped snippets, so find() can be
    // used on the caller's list too.
    for (size_t i = 0; i < snippets_.size(); ++i) {
        if (snippets_[i].text.empty()) continue;
        std::vector<std::string> trigger = nfcCharacters(snippets_[i].trigger);
        if (trigger.size() < 2) continue;
        // Copied before the trigger is moved into the bucket, since it serves as the key.
        std::string last = trigger.back();
        byLast_[last].emplace_back(std::move(trigger), i);
    }
}

const Snippet* Snippet::Matcher::match(std::string_view typed) const {
    const std::optional<size_t> found = find(typed);
    // Points into the matcher's own copy, so it must not be used after the matcher is gone.
    return found ? &snippets_[*found] : nullptr;
}

std::optional<size_t> Snippet::Matcher::find(std::string_view typed) const {
    if (byLast_.empty() || typed.empty()) return std::nullopt;
    const auto typedChars = nfcCharacters(typed);
    if (typedChars.empty()) return std::nullopt;
    const auto it = byLast_.find(typedChars.back());
    if (it == byLast_.end()) return std::nullopt;
    std::optional<size_t> best;
    size_t bestLength = 0;
    for (const auto& [trigger, index] : it->second) {
        // Skipping equal lengths keeps the earliest of two equal triggers. With "br" and ";br" in
        // the list, typing "x;br" picks the longer one whatever their order.
        if (trigger.size() <= bestLength || !endsWith(typedChars, trigger)) continue;
        best = index;
        bestLength = trigger.size();
    }
    return best;
}

Snippet::Expansion Snippet::expand(std::string_view text, Instant now,
                                   const std::optional<std::string>& clipboard, const icu::Locale& locale) {
    std::string out;
    std::optional<size_t> mark; // byte offset in out
    std::string_view rest = text;
    while (true) {
        auto open = rest.find('{');
        if (open == std::string_view::npos) break;
        // The name runs to the first closing brace: "{a{date}" has the unknown name "a{date" and
        // is copied whole. An opening brace that is never closed ends the loop, and the rest is
        // copied as it is.
        auto close = rest.find('}', open + 1);
        if (close == std::string_view::npos) break;
        out += rest.substr(0, open);
        std::string_view name = rest.substr(open + 1, close - open - 1);
        if (name == "date") {
            out += withStyle(now, locale, true);
        } else if (name == "time") {
            out += withStyle(now, locale, false);
        } else if (name == "clipboard") {
            // Inserted text goes straight to the output and is not scanned again, so "{date}"
            // inside the clipboard stays as it is.
            if (clipboard) out += *clipboard;
        } else if (name == "cursor") {
            // With several marks, the last one counts.
            mark = out.size();
        } else if (name.substr(0, 5) == "date:") {
            out += withPattern(now, locale, name.substr(5));
        } else {
            out += rest.substr(open, close - open + 1);
        }
        rest = rest.substr(close + 1);
    }
    out += rest;
    size_t back = 0;
    // Counted after the loop, because later placeholders can still add text behind the mark. "Hi
    // {cursor}, bye" gives "Hi , bye" with the mark at 3, so 8 - 3 = 5 characters back. It must
    // also run before out is moved away.
    if (mark) back = Text::length(out) - Text::length(std::string_view(out).substr(0, *mark));
    return {std::move(out), back};
}

nlohmann::json Snippet::toJson() const {
    return json{{"id", id}, {"trigger", trigger}, {"text", text}};
}

std::optional<Snippet> Snippet::fromJson(const nlohmann::json& object) {
    if (!object.is_object()) return std::nullopt;
    auto id = object.find("id");
    auto trigger = object.find("trigger");
    auto text = object.find("text");
    for (auto it : {id, trigger, text})
        if (it == object.end() || !it->is_string()) return std::nullopt;
    auto uuid = Records::uuid(id->get_ref<const std::string&>());
    if (!uuid) return std::nullopt;
    Snippet snippet(trigger->get<std::string>(), text->get<std::string>());
    // Replaces the random id the constructor has just made.
    snippet.id = *uuid;
    return snippet;
}

namespace {
const Records::ListTexts kListTexts{"snippets: not JSON", "snippets: not a JSON array", "snippets: entry "};
} // namespace

Decoded<std::vector<Snippet>> Snippet::fromJsonList(const nlohmann::json& array) {
    return Records::fromJsonList<Snippet>(array, kListTexts);
}

Decoded<std::vector<Snippet>> Snippet::decodeList(std::optional<std::string_view> stored) {
    return Records::decodeList<Snippet>(stored, kListTexts);
}

std::string Snippet::encodeList(const std::vector<Snippet>& snippets) {
    return Records::encodeList(snippets);
}
