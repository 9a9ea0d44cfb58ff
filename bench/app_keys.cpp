// What the keys layer costs per key the user types, and what it costs idle. Needs an X
// display: bash scripts/with-desktop.sh build/bench/bench_app_keys
#include "desktop/KeyTap.h"
#include "desktop/MouseMonitor.h"
#include "desktop/x11/X11Input.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <sys/resource.h>

// Xlib last: its macros clash with Qt's and the benchmark's headers.
#include "desktop/x11/X11KeyTap.h"
#include "desktop/x11/XConnection.h"
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

std::unique_ptr<X11Input> input;
int handled = 0;

// The key handler's shape: a few comparisons of the press, as the bar's key table does.
bool handler(const KeyTap::Press& p) {
    ++handled;
    if (p.isOurs) return false;
    bool selection = (p.keyCode == 0 && (p.flags & ctrl) && !(p.flags & shift)) ||
                     ((p.flags & shift) && (p.keyCode == 123 || p.keyCode == 124));
    return selection && p.characters.size() > 8;
}

// The observer's own work for one raw key press: key name, text, modifiers, ledger.
void BM_PressForRawKey(benchmark::State& state) {
    X11KeyTap tap(input->connection, input->keyboard, input->ledger, handler);
    unsigned keycode = XKeysymToKeycode(input->connection->display(), XK_a);
    int device = input->connection->xtestKeyboard();
    for (auto _ : state) {
        auto p = tap.press(keycode, device);
        benchmark::DoNotOptimize(handler(p));
    }
}
BENCHMARK(BM_PressForRawKey);

// One key typed by another client through the server until our handler has it: the whole
// path, the X server's share included.
void BM_KeyThroughServer(benchmark::State& state) {
    auto tap = input->keyTaps->start(handler);
    Display* user = XOpenDisplay(nullptr);
    unsigned keycode =
        XKeysymToKeycode(user, XK_F24) ? XKeysymToKeycode(user, XK_F24) : XKeysymToKeycode(user, XK_a);
    for (auto _ : state) {
        int before = handled;
        XTestFakeKeyEvent(user, keycode, True, CurrentTime);
        XTestFakeKeyEvent(user, keycode, False, CurrentTime);
        XFlush(user);
        // Spin rather than block: the wake-up of a sleeping loop is not the layer's cost.
        while (handled == before)
            QCoreApplication::processEvents();
    }
    XCloseDisplay(user);
}
BENCHMARK(BM_KeyThroughServer)->UseRealTime();

// Taking and giving back the bar's keys, as each bar with a focused chip shows and hides.
void BM_SwallowBarKeys(benchmark::State& state) {
    auto tap = input->keyTaps->start(handler);
    auto set = KeyTap::grabSet(
        {.up = true, .numberKeys = true, .actionCount = 6, .hasFocus = true, .canInsert = true});
    for (auto _ : state) {
        tap->setSwallowed(set);
        tap->setSwallowed({});
    }
    state.counters["keys"] = double(set.size());
}
BENCHMARK(BM_SwallowBarKeys)->UseRealTime();

// Idle with a tap, two hot keys and the mouse monitors: the CPU time the process uses in
// two seconds of nothing happening.
void reportIdle() {
    auto tap = input->keyTaps->start(handler);
    auto a = input->hotKeys->create(46, 6400, [] {});
    auto b = input->hotKeys->create(17, 6400, [] {});
    auto m = input->mouse->add(leftDown | leftUp | rightDown | scrollWheel, [](MouseEvent, int) {});
    QCoreApplication::processEvents();
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    QEventLoop loop;
    QTimer::singleShot(2000, &loop, &QEventLoop::quit);
    loop.exec();
    getrusage(RUSAGE_SELF, &after);
    auto us = [](const timeval& t) { return t.tv_sec * 1000000.0 + t.tv_usec; };
    double cpu = us(after.ru_utime) - us(before.ru_utime) + us(after.ru_stime) - us(before.ru_stime);
    long wakeups = (after.ru_nvcsw - before.ru_nvcsw) + (after.ru_nivcsw - before.ru_nivcsw);
    std::printf("idle 2 s with tap, 2 hot keys, mouse monitors: %.0f us CPU, %ld context switches\n", cpu,
                wakeups);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::printf("bench_app_keys: no X display; run it under scripts/with-desktop.sh\n");
        return 0;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    auto opened = X11Input::open({});
    if (!opened) {
        std::printf("bench_app_keys: %s\n", qPrintable(opened.error()));
        return 0;
    }
    input = std::move(opened).value();
    reportIdle();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    input.reset();
    return 0;
}
