/*
 * Turns settings, key input and a selected text into what the bar does next, without keeping state
 * between calls. The list from barActions is the common index: moveFocus takes its length, while
 * pressed and numberKeyAction index into it, so all of them must be given the list that is on
 * show. newState runs the detector first, because the detected kind decides whether the language
 * test and then the misspelling count run at all. The count asks the spell checker for ranges and
 * passes each through countsAsTypo.
 */
#include "bar/BarRules.h"

#include <algorithm>
#include <limits>
#include <memory>

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "classifier/Detector.h"
#include "classifier/Preview.h"
#include "desktop/SpellChecker.h"
#include "text/Text.h"

namespace BarRules {

int64_t totalUses(const std::map<QString, int64_t>& counts) {
    int64_t total = 0;
    for (const auto& [action, count] : counts) {
        int64_t sum;
        // A sum overflows only when both parts have the same sign, so the sign of the count tells
        // which end was passed: the maximum plus 1 stays the maximum.
        if (__builtin_add_overflow(total, count, &sum))
            sum = count > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
        total = sum;
    }
    return total;
}

std::vector<Action> barActions(const Kind& kind, const std::optional<QString>& appID,
                               const Preferences& prefs) {
    static const QStringList noneHidden;
    static const std::map<QString, int64_t> noCounts;
    const QStringList* hidden = &noneHidden;
    const std::map<QString, int64_t>* counts = &noCounts;
    if (appID) {
        if (auto it = prefs.appHidden.find(*appID); it != prefs.appHidden.end()) hidden = &it->second;
        if (auto it = prefs.appCounts.find(*appID); it != prefs.appCounts.end()) counts = &it->second;
    }

    std::vector<Action> list;
    for (Action action : Action::bar(kind)) {
        const QString id = QString::fromUtf8(action.id());
        if (!hidden->contains(id)) list.push_back(action);
    }
    // Without an application the counts are empty and sum to 0, so the catalogue order stands.
    if (!prefs.learnFavourites || totalUses(*counts) < kLearnAfter) return list;

    const std::vector<Action> smart = Action::smart(kind);
    const auto isSmart = [&](Action a) { return std::find(smart.begin(), smart.end(), a) != smart.end(); };
    std::vector<Action> first;
    std::vector<std::pair<int64_t, Action>> rest; // (count, action), in list order
    for (Action action : list) {
        // The walk is over the filtered list, so a hidden action does not come back by being one
        // of the kind's own.
        if (isSmart(action)) {
            first.push_back(action);
            continue;
        }
        auto it = counts->find(QString::fromUtf8(action.id()));
        rest.emplace_back(it == counts->end() ? 0 : it->second, action);
    }
    // Stability keeps ties in list order: counts A 2, B 5, C 2 give B, A, C.
    std::stable_sort(rest.begin(), rest.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [count, action] : rest)
        first.push_back(action);
    return first;
}

std::vector<Action> barActions(const BarState& state, const Preferences& prefs) {
    return barActions(state.kind, state.appID, prefs);
}

int moveFocus(std::optional<int> focus, int step, int actionCount) {
    // At least 2 even for an empty or negative count, so the remainder below never divides by
    // zero. The 64-bit type keeps the additions from overflowing.
    const int64_t m = int64_t(std::max(actionCount, 0)) + 2;
    // The start is chosen so that one step lands right: forward -1 + 1 = 0, back 0 - 1 = -1, which
    // wraps to More.
    const int64_t current = focus ? *focus : (step > 0 ? -1 : 0);
    // A floored remainder: with steps other than ±1 a truncating one could leave a
    // negative focus, which names no button.
    int64_t next = (current + step) % m;
    // With 3 actions m is 5: a step back from 0 gives -1 and then 4, the More button; a stale
    // focus of 7 stepped forward gives 8 % 5 = 3, the AI button.
    if (next < 0) next += m;
    return int(next);
}

Focused pressed(const std::vector<Action>& actions, std::optional<int> focus) {
    if (!focus || *focus < 0) return {};
    const auto n = int64_t(actions.size());
    if (*focus < n) return {Focused::Control::action, actions[size_t(*focus)]};
    if (*focus == n) return {Focused::Control::ai, std::nullopt};
    // A focus beyond n + 1, left over from a longer list, also counts as More.
    return {Focused::Control::more, std::nullopt};
}

std::optional<Action> numberKeyAction(const std::vector<Action>& actions, std::string_view characters,
                                      Mods flags, bool numberKeys) {
    // Shift is not in the mask, so it does not block the key.
    if (!numberKeys || (flags & (ctrl | alt | super)) != 0) return std::nullopt;
    // A whole number in ASCII digits, an optional sign first.
    std::string_view digits = characters;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    // Four digits at most keep n under 10000, so it cannot overflow; leading zeros pass, and
    // "0003" reads as 3.
    if (digits.empty() || digits.size() > 4) return std::nullopt;
    int n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
    }
    if (negative || n < 1 || n > 9 || size_t(n) > actions.size()) return std::nullopt;
    return actions[size_t(n - 1)];
}

void toggle(BarState& state, BarState::Sub sub) {
    const BarState::Sub previous = state.open;
    state.open = previous == sub ? BarState::Sub::none : sub;
    // Tests the panel being left, so the rows go both when the clipboard panel closes and when
    // another panel replaces it.
    if (previous == BarState::Sub::clips) {
        state.results.clear();
        state.note.reset();
    }
}

BarState newState(const ShowInput& input) {
    const std::string text = input.text.toStdString();
    BarState state;
    state.text = input.text;
    state.kind = Detector::detect(text, input.now, input.off);
    if (!text.empty())
        if (auto preview = Detector::preview(state.kind, input.now, input.zone))
            state.preview = QString::fromStdString(*preview);
    state.appID = input.appID;
    // Other kinds skip both checks. A foreign text gets 0 typos without the checker being asked.
    if (state.kind.is<Kind::Long>() || state.kind.is<Kind::Text>()) {
        state.foreign = Language::isForeign(text, input.readerLanguages, input.recognizer);
        state.typos = state.foreign ? 0 : misspellings(input.text, input.spelling);
    }
    return state;
}

namespace {

// A character of several code points is lowercase when lowercasing leaves it alone and uppercasing
// changes it: "e" with a combining accent passes, a digit with one does not. The root locale keeps
// the user's language out of the result.
bool isLowercase(const icu::UnicodeString& character) {
    if (character.countChar32() == 1) return u_hasBinaryProperty(character.char32At(0), UCHAR_LOWERCASE);
    icu::UnicodeString lower(character), upper(character);
    lower.toLower(icu::Locale::getRoot());
    upper.toUpper(icu::Locale::getRoot());
    return lower == character && upper != character;
}

// A text of more UTF-16 units than this has more than 3000 characters unless they
// average over 21 units each; it is not counted, so a huge selection is never converted.
constexpr qsizetype kMaxUnits = 65536;

} // namespace

bool countsAsTypo(QStringView word) {
    if (word.isEmpty()) return false;
    // Aliases the word's buffer instead of copying it; false says that no terminator follows.
    const icu::UnicodeString text(false, reinterpret_cast<const char16_t*>(word.utf16()),
                                  int32_t(word.size()));
    for (int32_t i = 0; i < text.length();) {
        const UChar32 c = text.char32At(i);
        if (c == U'_' || u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) != U_NT_NONE) return false;
        i += U16_LENGTH(c);
    }
    // Most words begin with a character of one scalar: nothing after it can join it.
    const UChar32 first = text.char32At(0);
    const int32_t second = U16_LENGTH(first);
    if (second >= text.length()) return isLowercase(text);
    const auto joins = u_getIntPropertyValue(text.char32At(second), UCHAR_GRAPHEME_CLUSTER_BREAK);
    // A plain word such as "teh" is decided here; an "e" followed by a combining accent needs the
    // slower break iterator below.
    if (u_getIntPropertyValue(first, UCHAR_GRAPHEME_CLUSTER_BREAK) == U_GCB_OTHER && joins != U_GCB_EXTEND &&
        joins != U_GCB_ZWJ && joins != U_GCB_SPACING_MARK)
        return isLowercase(icu::UnicodeString(text, 0, second));
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> chars(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) return false;
    chars->setText(text);
    const int32_t end = chars->next();
    return isLowercase(icu::UnicodeString(text, 0, end == icu::BreakIterator::DONE ? text.length() : end));
}

int misspellings(const QString& text, SpellChecker& checker) {
    // Cheap bounds in UTF-16 units come first: fewer than 4 units cannot hold 4 characters. The
    // exact count in characters follows.
    if (text.size() < 4 || text.size() > kMaxUnits) return 0;
    if (!Text::lengthWithin(text.toStdString(), 4, 3000)) return 0;
    const auto dictionary = checker.dictionaryFor(text);
    if (!dictionary) return 0;
    const auto length = int32_t(text.size());
    int32_t start = 0;
    int count = 0;
    while (start < length && count < kMaxTypos) {
        const auto word = checker.nextMisspelled(text, start, *dictionary);
        // A range before the start would never end the loop.
        if (!word || word->length < 1 || word->end() <= start || word->start < 0 || word->end() > length)
            break;
        // Only counted words move towards the limit; skipped names still advance the start.
        if (countsAsTypo(QStringView(text).mid(word->start, word->length))) ++count;
        start = word->end();
    }
    return count;
}

} // namespace BarRules
