// Reading a selection through AT-SPI and through the primary selection, a full synthetic
// copy with its restore, selections of 4 and 20 MB in a GTK text view (the main thread's longest
// stall and the peak memory above the start) and the layer's wake-ups while idle. Needs an
// X display with the accessibility bus, and zenity and xdotool for the large selections:
// bash scripts/with-desktop.sh build/bench/bench_app_selection
#include "../tests/desktop/SelTestWindow.h"
#include "BenchSupport.h"

#include "classifier/Detector.h"
#include "desktop/Clipboard.h"
#include "desktop/FloatingPanel.h"
#include "desktop/Keystroke.h"
#include "desktop/x11/AtspiAccessibility.h"
#include "desktop/x11/X11Panels.h"
#include "desktop/x11/X11Pasteboard.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtCore/qtestsupport_core.h>

#include <benchmark/benchmark.h>

#include <X11/keysym.h>

#include <algorithm>
#include <chrono>

namespace {

SelTestWindow* app = nullptr;
AtspiAccessibility* accessibility = nullptr;

void report(benchmark::State& state, std::vector<double> ms) {
    if (ms.empty()) return;
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["worst_ms"] = ms.back();
}

template <typename F> double timed(F&& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void BM_SelectedTextThroughAtspi(benchmark::State& state) {
    SelUser::click(app->textStart + QPoint(app->firstWordWidth / 2, 0), 2);
    (void)QTest::qWaitFor([] { return QCoro::waitFor(accessibility->selectedText()).has_value(); });
    std::vector<double> ms;
    for (auto _ : state) {
        std::optional<QString> text;
        ms.push_back(timed([&] { text = QCoro::waitFor(accessibility->selectedText()); }));
        if (!text) state.SkipWithError("nothing read");
    }
    report(state, ms);
}

void BM_SelectedTextThroughPrimary(benchmark::State& state) {
    SelUser::key(XK_End);
    (void)QTest::qWaitFor([] { return !QCoro::waitFor(accessibility->selectedText()).has_value(); });
    X11SelectionWatch watch;
    const auto before = watch.primaryTaken();
    app->ask("primary text only the primary selection holds");
    (void)QTest::qWaitFor([&] {
        const auto now = watch.primaryTaken();
        return now && (!before || now->time != before->time);
    });
    const PrimaryUse mark = PrimaryUse::takenSince(watch.primaryTaken() ? watch.primaryTaken()->time : 0);
    std::vector<double> ms;
    for (auto _ : state) {
        std::optional<QString> text;
        ms.push_back(timed([&] { text = QCoro::waitFor(accessibility->selectedText(mark)); }));
        if (!text) state.SkipWithError("nothing read");
    }
    report(state, ms);
}

class ChildCopies : public KeystrokeBackend {
  public:
    void command(uint16_t key) override {
        if (key == Keystroke::keyC) app->ask("copy the copied selection");
    }
    void repeat(uint16_t, int) override {}
};

void BM_SyntheticCopyWithRestore(benchmark::State& state) {
    X11Pasteboard board;
    ChildCopies keys;
    Keystroke keystroke(&keys);
    Clipboard clipboard(board, keystroke);
    std::vector<double> ms;
    for (auto _ : state) {
        state.PauseTiming();
        app->ask("own the user's clipboard");
        state.ResumeTiming();
        std::optional<QString> text;
        ms.push_back(timed([&] { text = QCoro::waitFor(clipboard.copySelection()); }));
        if (!text) state.SkipWithError("nothing copied");
    }
    report(state, ms);
}

// zenity shows megabytes of text (the argument), all of it selected; it is read through AT-SPI and classified
// on the main thread as the bar does.
void BM_HugeSelectionThroughAtspi(benchmark::State& state) {
    QTemporaryDir work;
    QFile file(work.filePath("huge.txt"));
    if (!file.open(QIODevice::WriteOnly)) return state.SkipWithError("no file");
    for (int line = 0; file.size() < (qint64(state.range(0)) << 20); ++line)
        file.write(QByteArray::number(line).rightJustified(7, '0') + " alpha beta gamma delta epsilon\n");
    file.close();
    QProcess zenity;
    zenity.start("zenity",
                 {"--text-info", "--width", "600", "--height", "400", "--filename", file.fileName()});
    if (!zenity.waitForStarted(5000)) return state.SkipWithError("zenity is not installed");
    const auto before = accessibility->frontWindow();
    (void)QTest::qWaitFor([&] { return accessibility->frontWindow() != before; }, 30000);
    QTest::qWait(5000); // megabytes take a while to lay out
    if (const auto frame = accessibility->frontWindowFrame()) SelUser::click(frame->center());
    for (int attempt = 0; attempt < 10 && !QCoro::waitFor(accessibility->selectedText()); ++attempt) {
        QProcess::execute("xdotool", {"key", "ctrl+a"});
        QTest::qWait(2000);
    }
    std::vector<double> ms, stalls;
    long peakKb = 0;
    for (auto _ : state) {
        // The main thread ticks every 5 ms; the longest gap between ticks is its longest stall.
        QElapsedTimer sinceTick;
        sinceTick.start();
        qint64 longest = 0;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] { longest = std::max(longest, sinceTick.restart()); });
        tick.start(5);
        BenchSupport::resetPeak();
        const long before = BenchSupport::residentKB();
        std::optional<QString> text;
        ms.push_back(timed([&] {
            text = QCoro::waitFor(accessibility->selectedText());
            if (text) benchmark::DoNotOptimize(Detector::detect(text->toStdString(), Instant{}));
        }));
        longest = std::max(longest, sinceTick.elapsed());
        tick.stop();
        stalls.push_back(double(longest));
        peakKb = std::max(peakKb, BenchSupport::sincePeakResetKB() - before);
        // Past what the bar can use the read gives nothing: chars is 0, the stall and peak still count.
        state.counters["chars"] = text ? double(text->size()) : 0;
        text.reset();
        QTest::qWait(200);
    }
    report(state, ms);
    std::sort(stalls.begin(), stalls.end());
    state.counters["worst_stall_ms"] = stalls.empty() ? 0 : stalls.back();
    state.counters["peak_mb_above_start"] = double(peakKb) / 1024.0;
    zenity.kill();
    zenity.waitForFinished(5000);
}

// Context switches of every thread of the process: each is a wake-up.
long switches() {
    long total = 0;
    for (const QString& task : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f("/proc/self/task/" + task + "/status");
        if (!f.open(QIODevice::ReadOnly)) continue;
        for (const QByteArray& line : f.readAll().split('\n'))
            if (line.startsWith("voluntary_ctxt_switches:") || line.startsWith("nonvoluntary_ctxt_switches:"))
                total += line.split(':').last().trimmed().toLong();
    }
    return total;
}

void BM_IdleWakeups(benchmark::State& state) {
    X11Pasteboard board;
    Keystroke keystroke;
    Clipboard clipboard(board, keystroke);
    X11Panels system(nullptr);
    FloatingPanel panel(system);
    for (auto _ : state) {
        QTest::qWait(200);
        const long before = switches();
        QEventLoop loop;
        QTimer::singleShot(2000, &loop, &QEventLoop::quit);
        loop.exec();
        state.counters["wakeups_per_s"] = double(switches() - before - 1) / 2.0;
    }
}

} // namespace

BENCHMARK(BM_SelectedTextThroughAtspi)->Iterations(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelectedTextThroughPrimary)->Iterations(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SyntheticCopyWithRestore)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HugeSelectionThroughAtspi)->Arg(4)->Arg(20)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdleWakeups)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::puts("no X display: run inside scripts/with-desktop.sh");
        return 0;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    // As the tray application runs: the AT-SPI thread is the only one that iterates GLib.
    qputenv("QT_NO_GLIB", "1");
    QApplication qapp(argc, argv);
    SelTestWindow window;
    if (!window.start()) {
        std::puts("the test window did not come up");
        return 1;
    }
    DBusAccessibilityBus bus;
    bus.follow();
    AtspiAccessibility a11y(bus);
    if (!a11y.busAvailable()) std::puts("no accessibility bus: AT-SPI figures are missing");
    app = &window;
    accessibility = &a11y;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The test window's code, compiled here: each bench is built from its one source file.
// Last, because it ends with Xlib's headers.
#include "../tests/desktop/SelTestWindow.cpp"
