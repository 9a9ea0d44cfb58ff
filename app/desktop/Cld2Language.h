#pragma once
// The language recogniser of the desktop: CLD2 (Compact Language Detector 2).

#include <string>
#include <vector>

#include "actions/Language.h"

class Cld2Language : public Language::Recognizer {
  public:
    // The reader's languages ("en-US", "es") are CLD2's hints: between close languages
    // (Spanish and Galician) a short text goes to the one the reader is likely to meet.
    explicit Cld2Language(std::vector<std::string> readerLanguages = {});

    // CLD2 has no probability of its own: it gives the share of the whole text in its top
    // language, halved when CLD2 itself calls the guess unreliable, so that a guess it
    // doubts is never taken as sure.
    std::optional<Language::Guess> dominant(std::string_view text) const override;

    // The spelling checker reads no more than this many bytes to choose a dictionary.
    static constexpr size_t kMaxBytes = 8192;

  private:
    std::string contentHint_; // "es,en": two-letter codes, comma-separated
};

// No recogniser: nothing is foreign.
class NoRecognizer final : public Language::Recognizer {
  public:
    std::optional<Language::Guess> dominant(std::string_view) const override { return std::nullopt; }
};
