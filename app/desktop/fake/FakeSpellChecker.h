#pragma once
// Spell checker for headless tests: the words the test calls wrong are misspelt, and the
// test chooses which dictionary a text gets. It counts how often it is asked.

#include "desktop/SpellChecker.h"

#include <set>

class FakeSpellChecker : public SpellChecker {
  public:
    std::optional<std::string> dictionaryFor(const QString&) override {
        ++dictionaryAsks;
        return dictionary;
    }
    std::optional<Text::Range16> nextMisspelled(const QString& text, int32_t from,
                                                const std::string&) override {
        ++wordAsks;
        // Words are runs of letters, digits and underscores.
        const auto inWord = [](QChar c) { return c.isLetterOrNumber() || c == u'_'; };
        int32_t i = std::max<int32_t>(from, 0);
        const auto n = int32_t(text.size());
        if (i > 0 && i < n && inWord(text[i - 1]))
            while (i < n && inWord(text[i]))
                ++i;
        while (i < n) {
            while (i < n && !inWord(text[i]))
                ++i;
            const int32_t start = i;
            while (i < n && inWord(text[i]))
                ++i;
            if (i > start && wrong.count(text.mid(start, i - start))) return Text::Range16{start, i - start};
        }
        return std::nullopt;
    }

    std::set<QString> wrong;
    std::optional<std::string> dictionary = "en_US";
    int dictionaryAsks = 0;
    int wordAsks = 0;
};
