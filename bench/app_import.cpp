// Peak memory of importing hostile settings files, above what the process held before the
// import (the kernel's peak is reset before each one). Aim: every case under 64 MB.

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include <fstream>
#include <string>

#include "model/SettingsTransfer.h"
#include "services/SettingsStore.h"

namespace {

long statusKb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string(field).size()));
    return 0;
}

QByteArray plist(const QByteArray& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
           "<key>BriselSettings</key><integer>1</integer>\n" +
           body + "</dict>\n</plist>\n";
}

QByteArray crafted(int which) {
    const qsizetype mib = 1 << 20;
    switch (which) {
    case 0: // just under the reader's bound, in a key nobody reads
        return plist("<key>pad</key><string>" + QByteArray(16 * mib - 200, 'x') + "</string>");
    case 1: // 12 MB of data in a setting
        return plist("<key>snippets</key><data>" + QByteArray(12 * mib, 'A') + "</data>");
    case 2: // a value past what one setting may hold
        return plist("<key>customActions</key><data>" + QByteArray(12 * mib, 'A') +
                     "</data><key>sounds</key><true/>");
    case 3: { // 8 MB of snippets that read
        QByteArray json = "[";
        for (int i = 0; i < 7000; ++i)
            json += (i ? "," : "") + QByteArray("{\"id\":\"") + QByteArray::number(i) +
                    "\",\"trigger\":\";s" + QByteArray::number(i) + "\",\"text\":\"" + QByteArray(1100, 't') +
                    "\"}";
        return plist("<key>snippets</key><data>" + (json + "]").toBase64() + "</data>");
    }
    default: { // 200,000 keys
        QByteArray body;
        for (int i = 0; i < 200'000; ++i)
            body += "<key>k" + QByteArray::number(i) + "</key><true/>";
        return plist(body);
    }
    }
}

const char* kNames[] = {"16 MiB file", "12 MB data", "value over 8 MiB", "8 MB of snippets", "200,000 keys"};

void BM_ImportPeak(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("in.plist"));
    {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(crafted(int(state.range(0))));
    }
    long above = 0;
    QString message;
    for (auto _ : state) {
        SettingsStore store(dir.filePath(QStringLiteral("settings")));
        std::ofstream("/proc/self/clear_refs") << "5";
        const long before = statusKb("VmRSS:");
        message = SettingsTransfer::importFrom(store, path, Instant{}).message;
        above = std::max(above, statusKb("VmHWM:") - before);
    }
    state.counters["peak_MB_above"] = double(above) / 1024;
    state.SetLabel(std::string(kNames[state.range(0)]) + ": " + message.left(90).toStdString());
}
BENCHMARK(BM_ImportPeak)->DenseRange(0, 4)->Iterations(2)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
