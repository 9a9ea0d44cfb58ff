// The bar view on the offscreen platform: a render of the main row (the view updated and
// painted), a render of a bar whose selection is 5 MB, and how much 1,000 renders grow the
// resident memory.
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "OffscreenMain.h"

#include <unistd.h>

#include "../tests/app/ModelFakes.h"
#include "bar/BarView.h"

namespace {

struct Bar {
    ModelRig rig;
    TestApp m;
    QImage canvas{1200, 400, QImage::Format_ARGB32_Premultiplied};
    Bar() {
        rig.workspace.front = FrontApp{QStringLiteral("org.gnome.TextEditor"), 1};
        m = rig.make();
    }
    BarController& bar() { return m.bar(); }
    // What reaches the screen: the controller's render, then the card painted.
    void renderAndPaint() {
        bar().render();
        QPainter painter(&canvas);
        bar().view().render(&painter);
    }
};

QString prose(qsizetype bytes) {
    const QString sentence =
        QStringLiteral("The quick brown fox jumps over the lazy dog, and then it runs. ");
    QString text;
    text.reserve(bytes);
    while (text.size() < bytes)
        text += sentence;
    text.truncate(bytes);
    return text;
}

double residentMB() {
    return double(BenchSupport::residentKB()) / 1024.0;
}

// A bar already shown, redrawn as the streaming answer and the focus keys redraw it.
void BM_MainRowRender(benchmark::State& state) {
    Bar b;
    b.bar().show(QStringLiteral("someone@example.com"), {400, 300});
    b.renderAndPaint();
    for (auto _ : state)
        b.renderAndPaint();
}
BENCHMARK(BM_MainRowRender)->Unit(benchmark::kMillisecond);

// A new selection each time, of another kind, so every chip of the row is made again.
void BM_MainRowNewSelection(benchmark::State& state) {
    Bar b;
    const QString texts[] = {QStringLiteral("someone@example.com"), QStringLiteral("hello world")};
    int i = 0;
    for (auto _ : state) {
        b.bar().show(texts[i++ % 2], {400, 300});
        QPainter painter(&b.canvas);
        b.bar().view().render(&painter);
        state.PauseTiming();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MainRowNewSelection)->Unit(benchmark::kMillisecond);

// A new bar over a 5 MB selection: classified, counted and drawn (once per selection).
void BM_ShowFiveMegabytes(benchmark::State& state) {
    Bar b;
    const QString text = prose(5 * 1024 * 1024);
    for (auto _ : state) {
        // A fresh copy each time, as each selection is: the counter keeps the figures of one.
        state.PauseTiming();
        QString selection = text;
        selection.detach();
        state.ResumeTiming();
        b.bar().show(selection, {400, 300});
    }
}
BENCHMARK(BM_ShowFiveMegabytes)->Unit(benchmark::kMillisecond);

// The renders after the first of a bar over a 5 MB selection (the first counts it).
void BM_RenderFiveMegabytes(benchmark::State& state) {
    Bar b;
    b.bar().show(prose(5 * 1024 * 1024), {400, 300});
    b.renderAndPaint();
    for (auto _ : state)
        b.renderAndPaint();
}
BENCHMARK(BM_RenderFiveMegabytes)->Unit(benchmark::kMillisecond);

// Opening the AI panel (its tiles made) and closing it again, each a render that paints.
void BM_OpenAndCloseAIPanel(benchmark::State& state) {
    Bar b;
    b.bar().show(QStringLiteral("hello world"), {400, 300});
    for (auto _ : state) {
        b.bar().toggle(BarState::Sub::ai);
        b.renderAndPaint();
        b.bar().toggle(BarState::Sub::ai);
        b.renderAndPaint();
        state.PauseTiming();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenAndCloseAIPanel)->Unit(benchmark::kMillisecond);

// One turn of the event loop: processEvents() alone leaves deleteLater() to a loop that
// was never started.
void turn() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// 1,000 renders, half of them switching between the More and the AI panel (their chips and
// tiles made and deleted again), with the event loop running between them as on screen.
void BM_ThousandRendersMemory(benchmark::State& state) {
    Bar b;
    b.bar().show(QStringLiteral("hello world"), {400, 300});
    // Warm up: the first renders fill caches (fonts, glyphs, icons) for good.
    for (int i = 0; i < 50; ++i) {
        b.bar().toggle(i % 2 == 0 ? BarState::Sub::more : BarState::Sub::ai);
        b.renderAndPaint();
        turn();
    }
    double growth = 0;
    for (auto _ : state) {
        const double before = residentMB();
        for (int i = 0; i < 1000; ++i) {
            if (i % 2 == 0) b.bar().toggle(i % 4 == 0 ? BarState::Sub::more : BarState::Sub::ai);
            b.renderAndPaint();
            turn();
        }
        growth = residentMB() - before;
    }
    state.counters["rss_growth_MB"] = growth;
}
BENCHMARK(BM_ThousandRendersMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return offscreenBenchmarkMain(argc, argv);
}
