#include "Cld2Language.h"

#include <string>

#include <cld2/public/compact_lang_det.h>
#include <cld2/public/encodings.h>

#include "text/Text.h"

std::string_view Cld2Language::boundedPrefix(std::string_view text) {
    if (text.size() <= kMaxBytes) return text;
    // Back to the start of a code point, then one whole character back: the cut may have
    // split a character of several code points.
    size_t cut = kMaxBytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    const std::string piece(text.substr(0, cut));
    const size_t characters = Text::length(piece);
    return text.substr(0, characters > 1 ? Text::prefix(piece, characters - 1).size() : 0);
}

std::optional<Language::Guess> Cld2Language::dominant(std::string_view text) const {
    // CLD2 reads only well-formed UTF-8.
    const std::string clean = Text::sanitize(boundedPrefix(text));
    CLD2::CLDHints hints = {nullptr, nullptr, CLD2::UNKNOWN_ENCODING, CLD2::UNKNOWN_LANGUAGE};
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
    double share = (languages[0] == top ? percents[0] : 0) / 100.0;
    return Language::Guess{code, reliable ? share : share / 2};
}
