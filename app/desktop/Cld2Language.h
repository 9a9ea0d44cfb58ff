#pragma once
// The language recogniser of the desktop: CLD2 (Compact Language Detector 2).

#include "actions/Language.h"

class Cld2Language : public Language::Recognizer {
  public:
    // CLD2 reads at most this many bytes from the start of a text: its guess is settled
    // long before, and a selection can be megabytes.
    static constexpr size_t kMaxBytes = 8192;
    // The text up to kMaxBytes, cut before the character that the bound would split.
    static std::string_view boundedPrefix(std::string_view text);

    // CLD2 has no probability of its own: it gives the share of the text in its top
    // language, halved when CLD2 itself calls the guess unreliable, so that a guess it
    // doubts is never taken as sure.
    std::optional<Language::Guess> dominant(std::string_view text) const override;
};
