// A small setter stays cheap however much data the settings hold: large values live in
// side files that a small write leaves alone. Compare the two cases' times per write.

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include "services/SettingsStore.h"

static void fill(SettingsStore& store, qsizetype bytes) {
    store.setData("pinnedClips", QByteArray(bytes, 'p'));
    store.setData("usage", QByteArray(bytes / 4, 'u'));
    for (int i = 0; i < 40; ++i)
        store.setText(QStringLiteral("key%1").arg(i), "value");
}

static void BM_SmallSetter(benchmark::State& state) {
    QTemporaryDir dir;
    SettingsStore store(dir.path());
    fill(store, state.range(0));
    bool flag = false;
    for (auto _ : state)
        benchmark::DoNotOptimize(store.setBool("sounds", flag = !flag));
    state.SetLabel(std::to_string(state.range(0) / 1024) + " KiB of clip data stored");
}
BENCHMARK(BM_SmallSetter)->Arg(0)->Arg(4 << 20)->Unit(benchmark::kMicrosecond);

static void BM_ColdRead(benchmark::State& state) {
    QTemporaryDir dir;
    {
        SettingsStore store(dir.path());
        fill(store, 4 << 20);
    }
    for (auto _ : state) {
        SettingsStore store(dir.path());
        benchmark::DoNotOptimize(store.boolean("approveFromAlert"));
    }
    state.SetLabel("the hook's one read, with 4 MiB of clip data stored");
}
BENCHMARK(BM_ColdRead)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
