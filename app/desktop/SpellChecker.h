#pragma once
// Finds misspelt words in a text. Which dictionary reads the text is the checker's own
// choice; a text it has no dictionary for has no misspelt words. Main thread only.

#include <QString>

#include <cstdint>
#include <optional>
#include <string>

#include "text/Text.h"

class SpellChecker {
  public:
    virtual ~SpellChecker() = default;
    // The dictionary the checker reads this text with (a tag such as "en_US"); none when
    // it has no dictionary for it.
    virtual std::optional<std::string> dictionaryFor(const QString& text) = 0;
    // The first misspelt word that starts at or after `from` (UTF-16 units), read with
    // that dictionary; none when no misspelt word follows.
    virtual std::optional<Text::Range16> nextMisspelled(const QString& text, int32_t from,
                                                        const std::string& dictionary) = 0;
};

// No dictionaries: no word is misspelt.
class NoSpelling final : public SpellChecker {
  public:
    std::optional<std::string> dictionaryFor(const QString&) override { return std::nullopt; }
    std::optional<Text::Range16> nextMisspelled(const QString&, int32_t, const std::string&) override {
        return std::nullopt;
    }
};
