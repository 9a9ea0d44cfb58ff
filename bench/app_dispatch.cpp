// perform() on a shown bar, against a settings file holding 100 days of use: an action that
// is counted (its use written to the file), one that is not, and the count's write alone.
#include <QApplication>

#include <benchmark/benchmark.h>

#include "OffscreenMain.h"

#include "../tests/app/ModelFakes.h"
#include "model/Stored.h"

namespace {

void fill(ModelRig& rig) {
    Usage usage;
    const char* actions[] = {"aiFix", "copy", "search", "aiTranslate", "upper", "calcResult", "openLink"};
    for (int day = 0; day < 100; ++day)
        for (int a = 0; a < 7; ++a)
            for (int n = 0; n <= a; ++n)
                usage.record(actions[a], Instants::fromUnixSeconds(1'780'000'000 - day * 86400));
    Stored::save(rig.store, QStringLiteral("usage"), usage.encode());
}

struct Rig {
    ModelRig rig;
    TestApp m;
    Rig() {
        fill(rig);
        rig.workspace.front = FrontApp{QStringLiteral("org.example.Editor"), 42};
        m = rig.make();
    }
};

void run(benchmark::State& state, const QString& text, Action action) {
    Rig r;
    for (auto _ : state) {
        state.PauseTiming();
        r.m.bar().show(text, {100, 100});
        state.ResumeTiming();
        r.m.bar().actions().perform(action);
    }
}

// A sum's result row: counted, so the use goes to the settings file.
void BM_PerformCounted(benchmark::State& state) {
    run(state, QStringLiteral("2+3*4"), Action::calcResult);
}
BENCHMARK(BM_PerformCounted)->Unit(benchmark::kMicrosecond);

// The share panel: not counted, nothing written.
void BM_PerformNotCounted(benchmark::State& state) {
    run(state, QStringLiteral("hello world"), Action::share);
}
BENCHMARK(BM_PerformNotCounted)->Unit(benchmark::kMicrosecond);

// The count alone: usage and the application's counts in one write.
void BM_CountUse(benchmark::State& state) {
    Rig r;
    const std::optional<QString> app = QStringLiteral("org.example.Editor");
    for (auto _ : state)
        r.m->countUse("calcResult", app);
}
BENCHMARK(BM_CountUse)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    return offscreenBenchmarkMain(argc, argv);
}
