// The application's side of Claude Code: handling a hook event, showing a card, the memory
// that 1,000 events and 200 cards leave behind, and the installer's status() on a 64 KiB
// settings file. Prints its figures.
#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "../tests/app/ModelFakes.h"
#include "BenchSupport.h"
#include "claude/HookSetup.h"

namespace {

// The remainders of i pick the fields independently: 15 gives a "Stop" of session-15 with alert
// R15, while 7 gives a "PermissionRequest" of session-7 without one. The session repeats after 20
// events; the request ID does not, so each alert is a new request.
ClaudeHook::Event event(int i) {
    ClaudeHook::Event e;
    e.name = i % 3 == 0 ? QStringLiteral("Stop") : QStringLiteral("PermissionRequest");
    e.session = QStringLiteral("session-%1").arg(i % 20);
    e.project = QStringLiteral("project");
    e.cwd = QStringLiteral("/home/al/project");
    if (i % 5 == 0) {
        ClaudeHook::Alert a;
        a.title = QStringLiteral("Claude wants to use Bash");
        a.message = QStringLiteral("$ npm test -- --grep %1").arg(i);
        a.requestID = QStringLiteral("R%1").arg(i);
        a.rule = QStringLiteral("Bash(npm test:*)");
        e.alert = a;
    }
    return e;
}

void BM_HandleEvent(benchmark::State& state) {
    ModelRig rig;
    auto m = rig.make();
    // From 1 the indices are 6, 11, 16, 21 and so on: never a multiple of five, so no alert, and
    // just four sessions take turns.
    int i = 1;
    for (auto _ : state)
        m.claudeSessions().handle(event(i++ * 5 + 1)); // no card
}
BENCHMARK(BM_HandleEvent)->Unit(benchmark::kMicrosecond);

void BM_ShowCard(benchmark::State& state) {
    ModelRig rig;
    auto m = rig.make();
    int i = 0;
    for (auto _ : state) {
        // A multiple of five always carries an alert, so the optional is never empty here.
        m.claudeSessions().showAlert(*event(i++ * 5).alert);
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_ShowCard)->Unit(benchmark::kMicrosecond);

// The directories are declared first and so outlive the store and the setup that use their paths.
struct SettingsFile {
    QTemporaryDir home, config, bin;
    SettingsStore store{config.path()};
    std::unique_ptr<ClaudeHookSetup> setup;
    SettingsFile() {
        const QString exe = bin.path() + "/brisel";
        // An empty file with the owner's execute permission stands in for the executable whose
        // path the setup is given.
        QFile f(exe);
        f.open(QIODevice::WriteOnly);
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        setup =
            std::make_unique<ClaudeHookSetup>(store, home.path(), ClaudeHookSetup::OwnPath{exe, QString()});
        // This must come before the read below: parsing throws on empty input, as a missing
        // settings file would give.
        setup->install();
        // Grown to 64 KiB with other tools' settings.
        QFile settings(home.path() + "/.claude/settings.json");
        settings.open(QIODevice::ReadOnly);
        nlohmann::json doc = nlohmann::json::parse(settings.readAll().toStdString());
        settings.close();
        // The size is measured on the indented text that gets written, so the loop stops at the
        // first entry that brings it to 65536 bytes or more. Missing keys are created on the way,
        // and the number keeps the entries distinct.
        for (int i = 0; doc.dump(2).size() < 64 * 1024; ++i)
            doc["permissions"]["allow"].push_back("Bash(some-tool --with an argument " + std::to_string(i) +
                                                  ":*)");
        settings.open(QIODevice::WriteOnly | QIODevice::Truncate);
        // The destructor of the QFile flushes and closes it when the constructor ends, before
        // status() is first timed.
        settings.write(QByteArray::fromStdString(doc.dump(2) + "\n"));
    }
};

void BM_HookStatus64KiB(benchmark::State& state) {
    SettingsFile file;
    for (auto _ : state)
        benchmark::DoNotOptimize(file.setup->status());
}
BENCHMARK(BM_HookStatus64KiB)->Unit(benchmark::kMicrosecond);

// Measures with one model kept alive throughout, so whatever it still holds at the end counts as
// growth. Of the indices 0 to 999, each fifth has an alert, which makes 200 cards.
void printMemory() {
    ModelRig rig;
    auto m = rig.make();
    // Warm up: fonts, symbols, the panel's first view.
    for (int i = 0; i < 50; ++i)
        m.claudeSessions().handle(event(i));
    QCoreApplication::processEvents();
    const long before = BenchSupport::residentKB();
    int cards = 0;
    for (int i = 0; i < 1000; ++i) {
        const ClaudeHook::Event e = event(i);
        if (e.alert) ++cards;
        m.claudeSessions().handle(e);
        // Replaced views are deleted on the next turn.
        QCoreApplication::processEvents();
        // processEvents() leaves deleteLater() to an event loop that was never started; without
        // this line the replaced views would pile up and count as growth.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    std::printf("1000 events, %d cards: resident memory grew by %ld KiB\n", cards,
                BenchSupport::residentKB() - before);
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Runs before the benchmarks, so that memory they leave behind does not blur the reading. The
    // platform is set earlier still, because QApplication chooses it when constructed.
    printMemory();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
