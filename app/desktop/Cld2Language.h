#pragma once
// The language recogniser of the desktop: CLD2 (Compact Language Detector 2).

#include "actions/Language.h"

class Cld2Language : public Language::Recognizer {
  public:
    // CLD2 has no probability of its own: it gives the share of the text in its top
    // language, halved when CLD2 itself calls the guess unreliable, so that a guess it
    // doubts is never taken as sure.
    std::optional<Language::Guess> dominant(std::string_view text) const override;
};
