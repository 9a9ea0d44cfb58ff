/*
 * Gives actions their ids, labels and symbols, and chooses which ones to offer for a kind of text.
 * An action's numeric value is its row in one constant table, so the lookups index it directly and
 * parse searches it the other way. For a recognised kind, smart supplies the fitting actions, bar
 * puts the common editing ones after them, and more lists further edits that bar leaves out. edit
 * carries out the actions that turn text into new text on the spot.
 */
#include "actions/Action.h"

#include <utility>

#include "actions/Transforms.h"
#include "classifier/Everyday.h"

namespace {

// The views point at string literals, which last as long as the program, so they can be handed out
// without copying.
struct Entry {
    std::string_view id;
    std::string_view label;
    std::string_view symbol;
};

// In case order.
constexpr Entry kEntries[Action::kCount] = {
    {"openLink", "Open", "safari"},
    {"cleanLink", "Clean link", "scissors"},
    {"newMail", "Send mail", "envelope"},
    {"colorFormats", "Formats", "paintpalette"},
    {"addToCalendar", "+ Calendar", "calendar.badge.plus"},
    {"addToDo", "+ To-do", "checklist"},
    {"timeZones", "Time zones", "globe"},
    {"convertMoney", "Convert", "dollarsign.arrow.circlepath"},
    {"unitResult", "Convert", "ruler"},
    {"calcResult", "Result", "equal.circle"},
    {"timer", "Start timer", "timer"},
    {"openMaps", "Maps", "map"},
    {"directions", "Directions", "arrow.triangle.turn.up.right.diamond"},
    {"coordinates", "Coordinates", "location"},
    {"readingTime", "Reading time", "clock"},
    {"cut", "Cut", "scissors"},
    {"copy", "Copy", "doc.on.doc"},
    {"paste", "Paste", "clipboard"},
    {"search", "Search", "magnifyingglass"},
    {"upper", "Uppercase", "characters.uppercase"},
    {"lower", "lower", "characters.lowercase"},
    {"title", "Title Case", "textformat"},
    {"trim", "Trim spaces", "text.alignleft"},
    {"dotsToLines", "Dots to lines", "text.line.first.and.arrowtriangle.forward"},
    {"aiFix", "Fix grammar", "checkmark.circle"},
    {"aiRewrite", "Rewrite", "sparkles"},
    {"aiShorter", "Shorter", "arrow.down.right.and.arrow.up.left"},
    {"aiTranslate", "Translate", "character.bubble"},
    {"aiSummarize", "Summarize", "text.append"},
    {"aiBullets", "Bullet points", "list.bullet"},
    {"aiAsk", "Ask\u2026", "questionmark.bubble"},
    {"aiReply", "Draft reply", "arrowshape.turn.up.left"},
    {"aiExtract", "Extract", "tray.and.arrow.down"},
    {"sendToClaudeCode", "Claude Code", "terminal"},
    {"explainError", "\u2726 Explain", "questionmark.bubble"},
    {"fixInClaudeCode", "Fix in Claude Code", "hammer"},
    {"call", "Call", "phone"},
    {"message", "Message", "message"},
    {"whatsApp", "WhatsApp", "bubble.left.and.bubble.right"},
    {"revealFile", "Show in Files", "folder"},
    {"openInEditor", "Open in editor", "chevron.left.forwardslash.chevron.right"},
    {"prettyJSON", "Pretty", "text.alignleft"},
    {"minifyJSON", "Minify", "arrow.right.and.line.vertical.and.arrow.left"},
    {"define", "Define", "book"},
    {"clipboard", "Clipboard", "list.clipboard"},
    {"share", "Share", "square.and.arrow.up"},
    {"saveNote", "Save note", "note.text.badge.plus"},
};

using A = Action;

constexpr Action kAi[] = {A::aiFix, A::aiRewrite, A::aiShorter, A::aiTranslate, A::aiSummarize, A::aiBullets};
constexpr Action kAiMore[] = {A::aiAsk, A::aiReply, A::aiExtract, A::sendToClaudeCode};
constexpr Action kWorkflow[] = {A::clipboard, A::share, A::saveNote};
constexpr Action kMoreEdits[] = {A::lower, A::trim, A::dotsToLines};
constexpr Action kIconOnly[] = {A::cut, A::copy, A::paste, A::search, A::upper, A::title};
// Holds the same six actions as kIconOnly but is a separate list, so a change to one does not
// reach the other.
constexpr Action kHideable[] = {A::cut, A::copy, A::paste, A::search, A::upper, A::title};

} // namespace

// Compares ids exactly, case included: "copy" is found in row 16 and becomes the action with value
// 16, while "Copy" gives no value. The cast is right only while the rows stand in the order of the
// enum.
std::optional<Action> Action::parse(std::string_view id) {
    for (size_t i = 0; i < kCount; ++i)
        if (kEntries[i].id == id) return Action(static_cast<Value>(i));
    return std::nullopt;
}

// Expands the indexes 0 to kCount - 1 into one action each, which relies on enum values that start
// at 0 and have no gaps. The array is built once and shared.
const std::array<Action, Action::kCount>& Action::allCases() {
    static const auto all = []<size_t... I>(std::index_sequence<I...>) {
        return std::array<Action, kCount>{Action(static_cast<Value>(I))...};
    }
    (std::make_index_sequence<kCount>());
    return all;
}

// Indexes without a range check, as label and symbol do, so the value must be below kCount.
std::string_view Action::id() const {
    return kEntries[value_].id;
}
std::string_view Action::label() const {
    return kEntries[value_].label;
}
std::string_view Action::symbol() const {
    return kEntries[value_].symbol;
}

// Covers kAi, kAiMore and explainError; fixInClaudeCode falls to the default and is not counted. A
// new AI action has to be added by hand, because the default keeps the compiler from pointing out
// a missing case.
bool Action::isAI() const {
    switch (value_) {
    case aiFix:
    case aiRewrite:
    case aiShorter:
    case aiTranslate:
    case aiSummarize:
    case aiBullets:
    case aiAsk:
    case aiReply:
    case aiExtract:
    case sendToClaudeCode:
    case explainError:
        return true;
    default:
        return false;
    }
}

// No value means that the action is not a text edit, or that the JSON step returned nothing; a
// caller cannot tell the two apart from the result.
std::optional<std::string> Action::edit(std::string_view text) const {
    switch (value_) {
    case upper:
        return Transforms::upper(text);
    case lower:
        return Transforms::lower(text);
    case title:
        return Transforms::title(text);
    case trim:
        return Transforms::trimSpaces(text);
    case dotsToLines:
        return Transforms::dotsToLines(text);
    case prettyJSON:
        // The flag selects the layout: true for pretty, false for minified.
        return Everyday::json(text, true);
    case minifyJSON:
        return Everyday::json(text, false);
    default:
        return std::nullopt;
    }
}

// The spans returned here and below own nothing; they stay valid because the arrays behind them
// are static.
std::span<const Action> Action::ai() {
    return kAi;
}
std::span<const Action> Action::aiMore() {
    return kAiMore;
}
std::span<const Action> Action::workflow() {
    return kWorkflow;
}
std::span<const Action> Action::moreEdits() {
    return kMoreEdits;
}
std::span<const Action> Action::iconOnly() {
    return kIconOnly;
}
std::span<const Action> Action::hideable() {
    return kHideable;
}

std::vector<Action> Action::smart(const Kind& kind) {
    // Indexed by the kind's case, in Kind's order.
    static const std::vector<Action> kSmart[] = {
        {newMail},                             // email
        {openLink, cleanLink},                 // url
        {colorFormats},                        // color
        {timer},                               // duration
        {addToCalendar, addToDo},              // date
        {addToCalendar, addToDo, timeZones},   // time
        {convertMoney},                        // money
        {unitResult},                          // unit
        {calcResult},                          // math
        {openMaps, directions, coordinates},   // address
        {aiSummarize, aiBullets, readingTime}, // long
        {call, message, whatsApp},             // phone
        {revealFile, openInEditor},            // path
        {define},                              // word
        {explainError, fixInClaudeCode},       // error
        {prettyJSON, minifyJSON},              // json
        {},                                    // text
    };
    // Checks only the number of rows. Two rows in the wrong order would still compile and offer
    // one kind the actions of another.
    static_assert(std::size(kSmart) == std::variant_size_v<Kind::Value>);
    return kSmart[kind.index()];
}

// An email gives newMail, cut, copy, paste, search. Plain text has an empty row in smart, so it
// gets upper and title in the bar instead. smart returns a copy, so appending leaves its table
// unchanged.
std::vector<Action> Action::bar(const Kind& kind) {
    if (kind.is<Kind::Text>()) return {cut, copy, paste, search, upper, title};
    auto out = smart(kind);
    out.insert(out.end(), {cut, copy, paste, search});
    return out;
}

// Repeats nothing from bar: plain text already has upper and title there, so only lower, trim and
// dotsToLines remain, while the other kinds find both here.
std::vector<Action> Action::more(const Kind& kind) {
    if (kind.is<Kind::Text>()) return {moreEdits().begin(), moreEdits().end()};
    return {upper, lower, title, trim};
}
