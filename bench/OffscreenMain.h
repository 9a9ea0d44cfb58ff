#pragma once
// The main of a benchmark that draws widgets: the offscreen platform, so it needs no display.

#include <QApplication>

#include <benchmark/benchmark.h>

inline int offscreenBenchmarkMain(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
