// The typo count of a plain selection (real Enchant, en_US) and the order of the main row.
#include <benchmark/benchmark.h>

#include "bar/BarRules.h"
#include "desktop/Cld2Language.h"
#include "desktop/EnchantSpellChecker.h"

namespace {

// Each sentence has 59 characters and three planted misspellings. For 100, two sentences make 118
// and the cut ends at "lazy d", which keeps five of them.
QString sample(int characters) {
    const QString sentence = QStringLiteral("Teh quick brown fox jumsp over the lazy dog and runs awya. ");
    QString text;
    while (text.size() < characters)
        text += sentence;
    return text.left(characters);
}

void Misspellings(benchmark::State& state) {
    const Cld2Language cld2;
    // Built outside the loop, so the checker's construction is not timed.
    EnchantSpellChecker checker(cld2, {"en-US"});
    const QString text = sample(int(state.range(0)));
    int typos = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(typos = BarRules::misspellings(text, checker));
    state.counters["typos"] = typos;
}
BENCHMARK(Misspellings)->Arg(100)->Arg(3000)->Unit(benchmark::kMicrosecond);

void BarActions(benchmark::State& state) {
    const QString app = QStringLiteral("org.gnome.TextEditor");
    const AppHidden hidden = {{app, {QStringLiteral("paste")}}};
    AppCounts counts;
    // Counts run from 0 to 6 and are the same on each run; values seven apart tie, as 1 and 8 both
    // give 1.
    for (Action a : Action::allCases())
        counts[app][QString::fromUtf8(a.id())] = int64_t(a) % 7;
    const Kind text = Kind::Text{};
    for (auto _ : state)
        benchmark::DoNotOptimize(BarRules::barActions(text, app, {hidden, counts, true}));
}
BENCHMARK(BarActions)->Unit(benchmark::kMicrosecond);

} // namespace

// The library's own main is enough: neither benchmark makes a widget, so no QApplication is set
// up.
BENCHMARK_MAIN();
