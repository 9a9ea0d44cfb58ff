// The everyday recognisers and the JSON writer: phone numbers are number characters, a found path is
// the text itself, lengths agree with the character count, and writing JSON again gives
// the same text (the compact and the pretty form hold the same document).

#include <string>

#include <nlohmann/json.hpp>
#include <unicode/uchar.h>

#include "FuzzSupport.h"
#include "classifier/Everyday.h"
#include "text/Text.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Fuzz::pinEnvironment();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view in = Fuzz::text(data, size);
    const bool valid = Text::isValidUtf8(in);

    if (const auto phone = Everyday::phone(in)) {
        // Number characters of any script, as the recogniser counts them, after an optional "+".
        const std::u32string cps = Text::codePoints(*phone);
        FUZZ_CHECK(!cps.empty());
        for (size_t i = 0; i < cps.size(); ++i)
            FUZZ_CHECK((U_GET_GC_MASK(static_cast<UChar32>(cps[i])) & U_GC_N_MASK) ||
                       (i == 0 && cps[i] == U'+'));
    }
    if (const auto path = Everyday::path(in)) FUZZ_CHECK(*path == in);
    const auto split = Everyday::pathAndLine(in);
    FUZZ_CHECK(in.starts_with(split.path));
    Everyday::isWord(in);

    if (valid && size < 4096) {
        const size_t n = Text::length(in);
        FUZZ_CHECK(Text::lengthWithin(in, n, n));
        FUZZ_CHECK(!Text::lengthWithin(in, n + 1, n + 10));
        if (n > 0) FUZZ_CHECK(!Text::lengthWithin(in, 0, n - 1));
    }

    const bool isJSON = Everyday::isJSON(in);
    const auto compact = Everyday::json(in, false);
    const auto pretty = Everyday::json(in, true);
    if (isJSON) FUZZ_CHECK(compact && pretty);
    FUZZ_CHECK(compact.has_value() == pretty.has_value());
    if (compact) {
        FUZZ_CHECK(Everyday::json(*compact, false) == compact);
        FUZZ_CHECK(Everyday::json(*pretty, true) == pretty);
        FUZZ_CHECK(Text::isValidUtf8(*compact) && Text::isValidUtf8(*pretty));
        const auto a = nlohmann::json::parse(*compact, nullptr, false);
        const auto b = nlohmann::json::parse(*pretty, nullptr, false);
        FUZZ_CHECK(!a.is_discarded() && a == b);
    }
    return 0;
}
