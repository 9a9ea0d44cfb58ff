// Detector::detect over a mixed table of selections, short ones and long ones; every
// selection is classified before the bar opens, so each must stay within milliseconds.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include <unicode/locid.h>
#include <unicode/timezone.h>

#include "classifier/Detector.h"

namespace {

// A fixed present, so that texts with relative dates and times are read the same way on every run.
const Instant kNow = Instants::fromUnixSeconds(1772618400);

// Repeats the sentence and cuts the result to exactly `size` bytes, even inside a word. For 2000,
// 29 copies of 71 bytes make 2059, and the cut leaves the last copy at "The quick br".
std::string prose(size_t size) {
    static const std::string sentence =
        "The quick brown fox jumps over the lazy dog near 42 Elm Street at 5pm. ";
    std::string out;
    while (out.size() < size)
        out += sentence;
    out.resize(size);
    return out;
}

// The size is tested before each item and the brackets are closed afterwards, so the result stays
// valid JSON and ends up somewhat longer than asked.
std::string jsonDocument(size_t size) {
    std::string out = "{\"items\": [";
    for (int i = 0; out.size() < size; ++i)
        out += (i ? "," : "") + std::string("{\"id\": ") + std::to_string(i) + ", \"name\": \"item number " +
               std::to_string(i) + "\", \"tags\": [\"a\", \"b\"], \"ok\": true}";
    return out + "]}";
}

// Not cut to size, because that could leave an operator without its number. For 20000 it adds 5000
// terms of four bytes to the first "1", 20001 bytes in all.
std::string longSum(size_t size) {
    std::string out = "1";
    while (out.size() < size)
        out += " + 1";
    return out;
}

struct Selection {
    std::string name;
    std::string text;
};

// Built on the first call, which main makes while registering, so generating the long texts is not
// part of a measured loop.
const std::vector<Selection>& selections() {
    static const std::vector<Selection> table = {
        {"email", "ann@example.com"},
        {"link", "https://example.com/a/b?c=d#e"},
        {"colour", "#1a2B3c"},
        {"phone", "+1 (555) 123-4567"},
        {"path", "~/src/brisel/core/Detector.cpp:120"},
        {"duration", "45 min"},
        {"time", "3:30pm EST"},
        {"date", "March 5th at 3pm"},
        {"money", "$1,299.99"},
        {"unit", "10 km"},
        {"maths", "(1 + 2) * 3 ="},
        {"error", "Traceback (most recent call last):\n  File \"x.py\", line 3, in <module>\nKeyError: 'a'"},
        {"address", "1600 Pennsylvania Avenue NW, Washington, DC 20500"},
        {"word", "serendipity"},
        {"sentence", "Shall we meet next week to go over the plan?"},
        {"prose 2000", prose(2000)},
        {"prose 20000", prose(20000)},
        {"sum 20000", longSum(20000)},
        {"json 1 MB", jsonDocument(1 << 20)},
        {"junk 20000", std::string(20000, '\xFF')},
    };
    return table;
}

void detect(benchmark::State& state, const std::string& text) {
    for (auto _ : state)
        benchmark::DoNotOptimize(Detector::detect(text, kNow, {}));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// Builds its text when the benchmark runs instead of at registration, and before the loop, so the
// 20 MB are neither held for other benchmarks nor timed.
void prose20MB(benchmark::State& state) {
    const std::string text = prose(20 << 20);
    for (auto _ : state)
        benchmark::DoNotOptimize(Detector::detect(text, kNow, {}));
}

// Adds whole pieces only, so a multi-byte character is never split and the UTF-8 stays valid. The
// seven-byte zwj piece therefore gives 1048579 bytes for 1 MB, three more than asked.
std::string times(const std::string& piece, size_t size) {
    std::string out;
    while (out.size() < size)
        out += piece;
    return out;
}

// Shapes that once reached every recogniser whole: a cluster counts as one character.
const std::vector<Selection>& hostile() {
    static const std::vector<Selection> table = [] {
        std::vector<Selection> out;
        for (const size_t mb : {1, 20}) {
            const size_t n = mb << 20;
            const std::string suffix = " " + std::to_string(mb) + " MB";
            out.push_back({"marks", "a" + times("\u0301", n)});
            out.push_back({"jamo", times("\u1100", n)});
            out.push_back({"zwj chain", times("\U0001F468\u200D", n)});
            out.push_back({"regional indicators", times("\U0001F1FA", n)});
            out.push_back({"letters", std::string(n, 'a')});
            out.push_back({"digits", std::string(n, '1')});
            out.push_back({"invalid utf-8", std::string(n, '\xFF')});
            // Adds the size to the seven entries this round has just appended. The 7 must equal
            // the number of push_back calls above: with an eighth shape, the first of each round
            // would keep a name without its size.
            for (size_t i = out.size() - 7; i < out.size(); ++i)
                out[i].name += suffix;
        }
        // Still read whole: JSON is allowed up to 2,000,000 characters, and this many
        // multi-byte ones are parsed and then counted.
        out.push_back(
            {"json of CJK strings 5 MB", "[" + times("\"\u4E2D\u6587\u5B57\u7B26\", ", 5 << 20) + "1]"});
        return out;
    }();
    return table;
}

} // namespace

int main(int argc, char** argv) {
    UErrorCode status = U_ZERO_ERROR;
    // Locale and time zone are pinned before any detection, so that results do not depend on the
    // machine's settings. adoptDefault takes ownership of the zone, which must not be deleted
    // here.
    icu::Locale::setDefault(icu::Locale("en_US"), status);
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("Europe/Berlin"));
    for (const auto& s : selections())
        benchmark::RegisterBenchmark((std::string("detect/") + s.name).c_str(), detect, s.text)
            ->Unit(benchmark::kMicrosecond);
    for (const auto& s : hostile())
        benchmark::RegisterBenchmark((std::string("hostile/") + s.name).c_str(), detect, s.text)
            ->Unit(benchmark::kMillisecond);
    // Far beyond any gate: shows that a huge selection still comes back, not how fast.
    benchmark::RegisterBenchmark("detect/prose 20 MB", prose20MB)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
