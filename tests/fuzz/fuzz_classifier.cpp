// The classifier on any selection: a kind for every input, switched-off kinds never come
// back, payloads are valid UTF-8, the preview line of the kind can be written, and white
// space around the selection does not change its kind.

#include <cmath>
#include <memory>
#include <set>
#include <string>

#include "classifier/Detector.h"
#include "classifier/ErrorTrace.h"
#include "FuzzSupport.h"
#include "classifier/Preview.h"
#include "text/Text.h"
#include "text/Url.h"

namespace {

// The off switches the first byte turns on, one per bit.
constexpr const char* kSwitches[] = {"phone",   "file", "json",      "error",
                                     "address", "word", "long text", "link"};

std::unique_ptr<icu::TimeZone> zone;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Fuzz::pinEnvironment();
    zone.reset(icu::TimeZone::createTimeZone("Europe/Berlin"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view in = Fuzz::text(data, size);
    const uint8_t flags = Fuzz::takeByte(in);
    std::set<std::string> off;
    for (int bit = 0; bit < 8; ++bit)
        if (flags & (1u << bit)) off.insert(kSwitches[bit]);

    const Kind kind = Detector::detect(in, Fuzz::kNow, off);
    FUZZ_CHECK(kind.is<Kind::Text>() || off.count(std::string(kind.name())) == 0);

    if (const auto* k = kind.as<Kind::Email>()) FUZZ_CHECK(Text::isValidUtf8(k->address));
    if (const auto* k = kind.as<Kind::Url>()) FUZZ_CHECK(Url::isAbsolute(k->url));
    if (const auto* k = kind.as<Kind::Color>()) FUZZ_CHECK(k->formats.hex.size() == 7);
    if (const auto* k = kind.as<Kind::Duration>()) FUZZ_CHECK(k->seconds > 0);
    if (const auto* k = kind.as<Kind::Money>()) FUZZ_CHECK(std::isfinite(k->amount) && !k->code.empty());
    if (const auto* k = kind.as<Kind::Unit>()) FUZZ_CHECK(Text::isValidUtf8(k->result.text()));
    if (const auto* k = kind.as<Kind::Math>()) FUZZ_CHECK(std::isfinite(k->value));
    if (const auto* k = kind.as<Kind::Address>())
        FUZZ_CHECK(!k->address.empty() && Text::isValidUtf8(k->address));
    if (const auto* k = kind.as<Kind::Long>()) FUZZ_CHECK(k->words >= Detector::longWords);
    if (const auto* k = kind.as<Kind::Phone>()) FUZZ_CHECK(Text::isValidUtf8(k->number));
    if (const auto* k = kind.as<Kind::Path>()) FUZZ_CHECK(Text::isValidUtf8(k->path));
    if (const auto* k = kind.as<Kind::Word>()) FUZZ_CHECK(Text::isValidUtf8(k->word));

    if (const auto line = Detector::preview(kind, Fuzz::kNow, *zone)) FUZZ_CHECK(Text::isValidUtf8(*line));

    // Every test reads the trimmed selection, so white space around it changes nothing.
    if (size < 4096) FUZZ_CHECK(Detector::detect(" \n" + std::string(in) + "\t ", Fuzz::kNow, off) == kind);
    return 0;
}
