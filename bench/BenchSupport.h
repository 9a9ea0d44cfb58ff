#pragma once
// What the benchmark programs share: memory readings and percentile counters.

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace BenchSupport {

// The pages resident now, in KiB.
inline long residentKB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// The most ever resident, in KiB.
inline long peakKB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Starts the peak that sincePeakResetKB() reads again from what is resident now.
inline void resetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// The most resident since the last resetPeak(), in KiB (getrusage's peak never resets).
inline long sincePeakResetKB() {
    std::ifstream status("/proc/self/status");
    std::string field;
    for (long kb = 0; status >> field;)
        if (field == "VmHWM:" && status >> kb) return kb;
    return 0;
}

// p50, p95 and the slowest of the samples, as the benchmark's counters.
inline void reportPercentiles(benchmark::State& state, std::vector<double> ms) {
    if (ms.empty()) return;
    std::sort(ms.begin(), ms.end());
    const auto at = [&](double q) {
        return ms[std::min(ms.size() - 1, size_t(q * double(ms.size() - 1) + 0.5))];
    };
    state.counters["p50_ms"] = at(0.5);
    state.counters["p95_ms"] = at(0.95);
    state.counters["max_ms"] = ms.back();
}

} // namespace BenchSupport
