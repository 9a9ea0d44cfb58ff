#pragma once
// Whether a selection is in a language the user does not read, and the choice among the
// Claude models.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "actions/Action.h"

namespace Language {

// The recogniser's most likely language of a text.
struct Guess {
    std::string code;   // a language code such as "de" or "zh-Hant"
    double probability; // 0 to 1
    bool operator==(const Guess&) const = default;
};

// The language recogniser; the app supplies one, tests a fake with exact probabilities.
class Recognizer {
  public:
    virtual ~Recognizer() = default;
    // None when the recogniser has no hypothesis.
    virtual std::optional<Guess> dominant(std::string_view text) const = 0;
};

// True when the text has 12 characters or more, the recogniser is more than 80 % sure of
// its language, and that language's first two letters begin none of the reader's codes.
bool isForeign(std::string_view text, std::span<const std::string> readerLanguages,
               const Recognizer& recognizer);

} // namespace Language

// One of the three Claude models; the stored value is its alias.
class Model {
  public:
    enum Value : uint8_t { haiku, sonnet, opus };

    constexpr Model(Value value) : value_(value) {}
    constexpr operator Value() const { return value_; }

    // Exact match of a stored value ("haiku", "sonnet", "opus").
    static std::optional<Model> parse(std::string_view alias);
    static const std::array<Model, 3>& allCases();

    std::string_view id() const;    // sent in Messages requests
    std::string_view alias() const; // the Claude Code tool's model option, and the stored value
    std::string_view name() const;  // shown in the settings pickers

    // The quick actions go to the quick model, everything else to the writing model.
    static bool isQuick(Action action);

  private:
    Value value_;
};
