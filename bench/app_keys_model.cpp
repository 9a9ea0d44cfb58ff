// The key handler's cost per key on the offscreen platform, with the model and its fakes:
// a key typed with no bar (it goes to the snippets: buffer and match) with 100 and 1,000
// snippets, and a key with a bar shown (the bar's key table). No X request, no settings
// write and no clipboard read happen per key; the fakes count them.
#include <QApplication>

#include <benchmark/benchmark.h>

#include "OffscreenMain.h"

#include "../tests/app/ModelFakes.h"

namespace {

struct Keys {
    ModelRig rig;
    TestApp m;
    explicit Keys(int snippets) {
        rig.workspace.front = FrontApp{QStringLiteral("org.gnome.TextEditor"), 1};
        m = rig.make();
        std::vector<Snippet> list;
        for (int i = 0; i < snippets; ++i)
            list.emplace_back(";s" + std::to_string(i) + "x", "expanded text " + std::to_string(i));
        m->setSnippets(std::move(list));
        m.start();
    }
};

// Ordinary typing: letters and spaces that never complete a trigger.
void BM_TypedKeyToTheSnippets(benchmark::State& state) {
    Keys k(int(state.range(0)));
    const char* text = "the quick brown fox jumps over the lazy dog ";
    size_t i = 0;
    const int writesBefore = int(k.rig.pasteboard.writes.size());
    for (auto _ : state) {
        const char c = text[i++ % 44];
        benchmark::DoNotOptimize(k.rig.keyTaps.press({c == ' ' ? 49 : 0, std::string(1, c), 0}));
    }
    if (int(k.rig.pasteboard.writes.size()) != writesBefore || k.rig.pasteboard.textReads != 0)
        state.SkipWithError("a key touched the clipboard");
}
BENCHMARK(BM_TypedKeyToTheSnippets)
    ->Arg(100)
    ->Arg(1000)
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("p99",
                        [](const std::vector<double>& v) {
                            std::vector<double> s = v;
                            std::sort(s.begin(), s.end());
                            return s[size_t(double(s.size() - 1) * 0.99)];
                        })
    ->Repetitions(30)
    ->ReportAggregatesOnly(true);

// A number key with a bar up: the table, the bar's actions and the action posted for the
// next turn of the loop.
void BM_HandleKeyWithBarShown(benchmark::State& state) {
    Keys k(10);
    k.m.bar().show(QStringLiteral("plain words to read"), {100, 100});
    for (auto _ : state)
        benchmark::DoNotOptimize(k.rig.keyTaps.press({19, "2", 0}));
}
BENCHMARK(BM_HandleKeyWithBarShown)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    return offscreenBenchmarkMain(argc, argv);
}
