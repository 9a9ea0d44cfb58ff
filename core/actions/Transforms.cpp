/*
 * Edits text locally and builds the search and mail links; each function stands alone and shares
 * nothing but constant tables and patterns. The case edits turn UTF-8 into an ICU string, change
 * it and turn it back, while the spacing and line edits run patterns over the UTF-8 text itself.
 * The link functions fill or split a Url, change its query or path and write it out again. A
 * SearchEngine is an index into a constant table, from which the search link takes its address.
 */
#include "actions/Transforms.h"

#include <memory>
#include <vector>

#include <unicode/brkiter.h>
#include <unicode/locid.h>

#include "text/Rx.h"
#include "text/Text.h"
#include "text/Url.h"

namespace {

struct EngineEntry {
    std::string_view id;
    std::string_view name;
    std::string_view address;
};

// The rows stand in the order of SearchEngine::Value, because parse casts a row's index to a case
// and the accessors index by the case: bing is 2, so it must stay the third row.
constexpr EngineEntry kEngines[] = {
    {"google", "Google", "https://www.google.com/search"},
    {"duckDuckGo", "DuckDuckGo", "https://duckduckgo.com/"},
    {"bing", "Bing", "https://www.bing.com/search"},
    {"brave", "Brave", "https://search.brave.com/search"},
};

// Applied after trimming and before the text goes into the query, so outer white space uses up
// none of it.
constexpr size_t kSearchLimit = 500;

} // namespace

std::optional<SearchEngine> SearchEngine::parse(std::string_view id) {
    for (size_t i = 0; i < std::size(kEngines); ++i)
        if (kEngines[i].id == id) return SearchEngine(static_cast<Value>(i));
    return std::nullopt;
}

const std::array<SearchEngine, 4>& SearchEngine::allCases() {
    static const std::array<SearchEngine, 4> all = {google, duckDuckGo, bing, brave};
    return all;
}

std::string_view SearchEngine::id() const {
    return kEngines[value_].id;
}
std::string_view SearchEngine::name() const {
    return kEngines[value_].name;
}
std::string_view SearchEngine::searchAddress() const {
    return kEngines[value_].address;
}

namespace Transforms {

std::string upper(std::string_view text) {
    auto s = Text::u16(text);
    s.toUpper(icu::Locale::getDefault());
    return Text::u8(s);
}

std::string lower(std::string_view text) {
    auto s = Text::u16(text);
    s.toLower(icu::Locale::getDefault());
    return Text::u8(s);
}

// Lowering first is what turns "hELLO" into "Hello", as the title step leaves the letters after
// the first alone. If ICU cannot make the word iterator, the text comes back merely lowered.
std::string title(std::string_view text) {
    const icu::Locale& locale = icu::Locale::getDefault();
    auto s = Text::u16(text);
    s.toLower(locale);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> words(icu::BreakIterator::createWordInstance(locale, status));
    if (U_FAILURE(status)) return Text::u8(s);
    // The rest of each word stays as lowered.
    s.toTitle(words.get(), locale, U_TITLECASE_NO_LOWERCASE);
    return Text::u8(s);
}

std::string trimSpaces(std::string_view text) {
    static const Rx runs = Rx::plain("[ \t]+");
    const std::string squeezed = runs.replace(text, " ");

    std::string out;
    size_t start = 0;
    // The index runs one past the last byte so that a last line without a line feed is written
    // too.
    for (size_t i = 0; i <= squeezed.size(); ++i) {
        // CR LF is one character, so it does not end a line here.
        bool end = i == squeezed.size() || (squeezed[i] == '\n' && (i == 0 || squeezed[i - 1] != '\r'));
        if (!end) continue;
        // The start is 0 for the first line only, so line feeds go between lines and inner blank
        // lines survive: "a \t b \n\n c" gives "a b", an empty line and "c".
        if (start > 0) out += '\n';
        out += Text::trimmedSpaces(std::string_view(squeezed).substr(start, i - start));
        start = i + 1;
    }
    return Text::trimmed(out);
}

// The mark needs a space or tab after it, so "3.14" stays whole while "Wait... what" breaks once,
// after the third dot.
std::string dotsToLines(std::string_view text) {
    static const Rx marks("([.!?])[ \t]+");
    return marks.replace(text, "$1\n");
}

std::string cleanLink(std::string_view url) {
    auto parts = Url::parse(url);
    if (!parts) return std::string(url);
    if (parts->query) {
        // The anchors make the pattern cover the whole name: "si" is dropped, but "site" stays.
        const Rx tracking("^(utm_\\w+|fbclid|gclid|dclid|msclkid|mc_eid|mc_cid|igshid|ref_src|si)$");
        // The kept items are joined from their own text: decoding and encoding them again
        // would turn an encoded "%2B" into a "+", which servers read as a space.
        std::string kept;
        bool any = false;
        for (const auto& item : parts->queryItems()) {
            if (tracking.found(item.name)) continue;
            if (any) kept += '&';
            kept += item.raw;
            any = true;
        }
        // With no item left the query is removed rather than set to an empty text.
        if (any)
            parts->query = kept;
        else
            parts->query.reset();
    }
    auto rebuilt = parts->string();
    return rebuilt ? *rebuilt : std::string(url);
}

std::optional<std::string> searchURL(std::string_view text, SearchEngine engine) {
    const std::string trimmed = Text::trimmed(text);
    if (trimmed.empty()) return std::nullopt;
    auto url = Url::parse(engine.searchAddress());
    if (!url) return std::nullopt;
    url->setQueryItems({{"q", Text::prefix(trimmed, kSearchLimit), ""}});
    return url->string();
}

std::optional<std::string> mailURL(std::string_view address) {
    Url url;
    url.scheme = "mailto";
    url.setPath(address);
    return url.string();
}

// Zero takes the plural: an empty text gives 0 chars and 0 words.
std::string counts(std::string_view text) {
    const size_t c = Text::length(text);
    const size_t w = Text::words(text).size();
    return std::to_string(c) + (c == 1 ? " char" : " chars") + " \u00B7 " + std::to_string(w) +
           (w == 1 ? " word" : " words");
}

} // namespace Transforms
