// The classifier on any selection: a kind for every input, switched-off kinds never come
// back, payloads are valid UTF-8, the preview line of the kind can be written, and white
// space around the selection does not change its kind. Its bounds hold too: the time stays
// in proportion to the size, and a huge cluster at the end reaches no recogniser, so the
// kind is what the word count alone predicts.

#include <chrono>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "classifier/Detector.h"
#include "classifier/ErrorTrace.h"
#include "classifier/Preview.h"
#include "text/Text.h"
#include "text/Url.h"

namespace {

// The off switches the first byte turns on, one per bit.
constexpr const char* kSwitches[] = {"phone",   "file", "json",      "error",
                                     "address", "word", "long text", "link"};

std::unique_ptr<icu::TimeZone> zone;

// Shapes of one cluster without end (a base's marks, a jamo run, a ZWJ chain), of 192 KB
// (past every gate, but read whole) and 1.1 MB (past the size read whole only by the word
// count), built once.
const std::string& cluster(size_t shape, bool longer) {
    static const std::vector<std::string> made = [] {
        std::vector<std::string> out;
        for (const std::string_view piece : {"\u0301", "\u1100", "\u200D\U0001F468"})
            for (const size_t bytes : {size_t(192) << 10, size_t(1100) << 10}) {
                std::string s;
                while (s.size() < bytes)
                    s += piece;
                out.push_back(std::move(s));
            }
        return out;
    }();
    return made[(shape % 3) * 2 + (longer ? 1 : 0)];
}

// The kind of a selection whose last word runs on into a cluster too long for any gate: one
// word is no word (it is far too long), enough words are a long text, the rest is text.
Kind predicted(std::string_view in, const std::set<std::string>& off) {
    // The cluster joins the last word, or starts one after white space, as a letter would.
    const auto words = static_cast<int64_t>(Text::words(std::string(in) + "a").size());
    if (words >= Detector::longWords && !off.count("long text")) return Kind::Long{words};
    return Kind::Text{};
}

// Generous for a build with sanitizers and coverage: a step that read a text more than once
// per character, or all of a huge cluster, would be far past it.
bool quickEnough(std::chrono::steady_clock::duration took, size_t bytes) {
    return took < std::chrono::milliseconds(250) + std::chrono::nanoseconds(200) * bytes;
}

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

    const auto started = std::chrono::steady_clock::now();
    const Kind kind = Detector::detect(in, Fuzz::kNow, off);
    FUZZ_CHECK(quickEnough(std::chrono::steady_clock::now() - started, in.size()));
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

    // The same with a huge cluster at the end (on every fourth input: it is slow with
    // coverage); JSON cannot end in one.
    if (size < 16384 && size % 4 == 0 && !in.empty() && in.front() != '{' && in.front() != '[') {
        const std::string huge = std::string(in) + cluster(size / 4, size % 8 == 0);
        const auto begun = std::chrono::steady_clock::now();
        FUZZ_CHECK(Detector::detect(huge, Fuzz::kNow, off) == predicted(in, off));
        FUZZ_CHECK(quickEnough(std::chrono::steady_clock::now() - begun, huge.size()));
    }
    return 0;
}
