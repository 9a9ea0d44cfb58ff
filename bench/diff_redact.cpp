// Word diff and redaction on selections up to the AI input limit (20,000 characters): both
// run on the main thread before a request or while an answer is shown, so they must stay
// interactive.

#include <benchmark/benchmark.h>

#include <string>

#include "ai/Diff.h"
#include "ai/Redact.h"

namespace {

const char* const kWords[] = {"the",  "quick", "brown",  "fox",  "jumps", "over", "a",
                              "lazy", "dog",   "while",  "we",   "wait",  "for",  "review",
                              "of",   "this",  "draft,", "then", "ship",  "it."};

// Prose of about `size` characters.
std::string prose(size_t size, unsigned seed) {
    std::string out;
    unsigned state = seed;
    while (out.size() < size) {
        state = state * 1103515245u + 12345u;
        out += kWords[(state >> 16) % std::size(kWords)];
        out += (state >> 8) % 13 == 0 ? "\n" : " ";
    }
    out.resize(size);
    return out;
}

// The same prose with every seventh word changed, as an edit action would answer.
std::string edited(const std::string& text) {
    std::string out;
    int word = 0;
    bool changing = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const bool space = text[i] == ' ' || text[i] == '\n';
        if (!space && (i == 0 || text[i - 1] == ' ' || text[i - 1] == '\n')) {
            changing = ++word % 7 == 0;
            if (changing) out += "really";
        }
        if (space || !changing) out += text[i];
    }
    return out;
}

// Prose with a secret, a card number, an address and a phone number every ~400 characters.
std::string withSecrets(size_t size) {
    std::string out;
    int n = 0;
    while (out.size() < size) {
        out += prose(300, static_cast<unsigned>(n));
        switch (n++ % 4) {
        case 0:
            out += " sk-ant-api03-AbCdEfGhIjKlMnOp" + std::to_string(n) + " ";
            break;
        case 1:
            out += " 4111 1111 1111 1111 ";
            break;
        case 2:
            out += " ann" + std::to_string(n) + "@example.com ";
            break;
        case 3:
            out += " +1 (555) 123-45" + std::to_string(10 + n % 90) + " ";
            break;
        }
    }
    out.resize(size);
    return out;
}

void BM_DiffWords(benchmark::State& state) {
    const std::string old = prose(static_cast<size_t>(state.range(0)), 1);
    const std::string now = edited(old);
    for (auto _ : state)
        benchmark::DoNotOptimize(Diff::words(old, now));
    const bool compared = Diff::words(old, now).size() > 1;
    state.SetLabel(std::to_string(old.size()) +
                   (compared ? " chars, compared" : " chars, over the cell cap"));
}

// About 630 words each: the largest pair that is still compared word by word.
void BM_DiffWordsAtCellCap(benchmark::State& state) {
    std::string old = prose(4000, 2);
    // Identical texts come back as one insertion only when they were not compared.
    while (Diff::words(old, old).front().op == Diff::Op::added)
        old.resize(old.size() - 20);
    const std::string now = edited(old);
    for (auto _ : state)
        benchmark::DoNotOptimize(Diff::words(old, now));
    state.SetLabel(std::to_string(old.size()) + " chars, compared");
}

void BM_RedactApply(benchmark::State& state) {
    const std::string text = withSecrets(static_cast<size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(Redact::apply(text, true));
    state.SetLabel(std::to_string(Redact::apply(text, true)->map.size()) + " placeholders");
}

// One long run without white space (a pasted Base64 blob): the hardest text for the
// patterns that scan runs of word characters.
void BM_RedactApplyBlob(benchmark::State& state) {
    const std::string text(static_cast<size_t>(state.range(0)), 'a');
    for (auto _ : state)
        benchmark::DoNotOptimize(Redact::apply(text, true));
}

} // namespace

BENCHMARK(BM_DiffWords)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DiffWordsAtCellCap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RedactApply)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RedactApplyBlob)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
