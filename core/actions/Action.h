#pragma once
// The closed catalogue of the 47 things the bar can do with a selection. The identifier of
// each case is stored in the user's settings (usage counts, hidden buttons, chain steps)
// and accepted on the command line, so it must never change.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "classifier/Kind.h"

class Action {
  public:
    // Declaration order is the catalogue's order (index 0 to 46).
    enum Value : uint8_t {
        openLink,
        cleanLink,
        newMail,
        colorFormats,
        addToCalendar,
        addToDo,
        timeZones,
        convertMoney,
        unitResult,
        calcResult,
        timer,
        openMaps,
        directions,
        coordinates,
        readingTime,
        cut,
        copy,
        paste,
        search,
        upper,
        lower,
        title,
        trim,
        dotsToLines,
        aiFix,
        aiRewrite,
        aiShorter,
        aiTranslate,
        aiSummarize,
        aiBullets,
        aiAsk,
        aiReply,
        aiExtract,
        sendToClaudeCode,
        explainError,
        fixInClaudeCode,
        call,
        message,
        whatsApp,
        revealFile,
        openInEditor,
        prettyJSON,
        minifyJSON,
        define,
        clipboard,
        share,
        saveNote,
    };
    static constexpr size_t kCount = 47;

    constexpr Action(Value value) : value_(value) {}
    // Compares, orders and switches as its case.
    constexpr operator Value() const { return value_; }

    // The action whose identifier is exactly the text (case-sensitive), or none.
    static std::optional<Action> parse(std::string_view id);
    static const std::array<Action, kCount>& allCases();

    std::string_view id() const;     // the stored identifier: the case name
    std::string_view label() const;  // the button text
    std::string_view symbol() const; // the SF Symbols name of the button's image
    bool isAI() const;
    // The edited text for the seven local text edits; none for every other action and for
    // the JSON edits on text that is not JSON.
    std::optional<std::string> edit(std::string_view text) const;

    static std::span<const Action> ai();
    static std::span<const Action> aiMore();
    static std::span<const Action> workflow();
    static std::span<const Action> moreEdits();
    static std::span<const Action> iconOnly();
    static std::span<const Action> hideable();

    // The kind's own actions; they depend on the kind's case only.
    static std::vector<Action> smart(const Kind& kind);
    // The candidate buttons of the bar's main row.
    static std::vector<Action> bar(const Kind& kind);
    // The local edits of the overflow panel.
    static std::vector<Action> more(const Kind& kind);

  private:
    Value value_;
};

template <> struct std::hash<Action> {
    size_t operator()(Action a) const noexcept { return static_cast<size_t>(static_cast<Action::Value>(a)); }
};
