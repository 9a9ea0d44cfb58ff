/*
 * Guesses the main language of a text with CLD2. The constructor turns the reader's languages into
 * one hint string, which each later guess passes to the detector. The answer becomes a language
 * code with a share, or nothing when no language was recognised.
 */
#include "Cld2Language.h"

#include <string>

#include <cld2/public/compact_lang_det.h>
#include <cld2/public/encodings.h>

#include "text/Text.h"

Cld2Language::Cld2Language(std::vector<std::string> readerLanguages) {
    for (const std::string& code : readerLanguages) {
        // Cuts the region off: "en-US" and "en_GB" both give "en", hinted once.
        const std::string language = Text::lowercased(code.substr(0, code.find_first_of("-_")));
        if (language.empty() || contentHint_.find(language) != std::string::npos) continue;
        contentHint_ += (contentHint_.empty() ? "" : ",") + language;
    }
}

std::optional<Language::Guess> Cld2Language::dominant(std::string_view text) const {
    // CLD2 reads only well-formed UTF-8.
    const std::string clean = Text::sanitize(text);
    CLD2::CLDHints hints = {contentHint_.empty() ? nullptr : contentHint_.c_str(), nullptr,
                            CLD2::UNKNOWN_ENCODING, CLD2::UNKNOWN_LANGUAGE};
    CLD2::Language languages[3];
    int percents[3] = {0, 0, 0};
    double scores[3] = {0, 0, 0};
    int textBytes = 0;
    bool reliable = false;
    int validBytes = 0;
    CLD2::Language top = CLD2::ExtDetectLanguageSummaryCheckUTF8(clean.data(), static_cast<int>(clean.size()),
                                                                 true, &hints, 0, languages, percents, scores,
                                                                 nullptr, &textBytes, &reliable, &validBytes);
    if (top == CLD2::UNKNOWN_LANGUAGE || top == CLD2::TG_UNKNOWN_LANGUAGE || textBytes == 0)
        return std::nullopt;
    const char* code = CLD2::LanguageCode(top);
    if (!code || !*code) return std::nullopt;
    // The detector's choice can differ from the first language in its list; the share is then 0.
    // At 80 percent, a reliable guess gives 0.8 and a doubted one 0.4.
    double share = (languages[0] == top ? percents[0] : 0) / 100.0;
    return Language::Guess{code, reliable ? share : share / 2};
}
