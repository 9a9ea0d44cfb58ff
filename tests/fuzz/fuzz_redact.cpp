// Redaction on any text: no hidden text remains in what is sent, and
// restoring the answer gives the original back when the text held no placeholders of its
// own.

#include <string>

#include "FuzzSupport.h"
#include "ai/Redact.h"
#include "text/Text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view in = Fuzz::text(data, size);
    const bool personal = Fuzz::takeByte(in) & 1;

    const auto redacted = Redact::apply(in, personal);
    if (!redacted) return 0; // nothing is sent
    const Redact::Redacted& r = *redacted;
    FUZZ_CHECK(Text::isValidUtf8(r.text));
    for (const auto& [placeholder, hidden] : r.map) {
        FUZZ_CHECK(!hidden.empty());
        // A match an earlier replacement swallowed keeps its entry, so a placeholder may be
        // absent; what it hides never remains.
        FUZZ_CHECK(r.text.find(hidden) == std::string::npos);
    }

    const std::string clean = Text::sanitize(in);
    if (r.map.empty()) FUZZ_CHECK(r.text == clean);
    bool ownPlaceholders = false;
    for (const char* label : {"[SECRET-", "[CARD-", "[EMAIL-", "[PHONE-"})
        ownPlaceholders = ownPlaceholders || clean.find(label) != std::string::npos;
    if (!ownPlaceholders) FUZZ_CHECK(Redact::restore(r.text, r.map) == clean);

    Redact::luhn(in);
    return 0;
}
