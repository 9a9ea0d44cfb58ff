// The settings window over the real model and settings store: first open (window,
// sidebar, General page, first paint), showing it again, a page's first visit, one model
// update of the page shown, and a keystroke in a text field of the kit.
#include <QApplication>
#include <QKeyEvent>

#include <benchmark/benchmark.h>

#include "OffscreenMain.h"

#include <memory>

#include "../tests/app/ModelFakes.h"
#include "settings/Kit.h"
#include "settings/SettingsWindow.h"

namespace {

// Everything the window does before its first frame reaches the screen.
void paint(QWidget& window) {
    window.repaint();
    QCoreApplication::processEvents();
}

void BM_FirstOpen(benchmark::State& state) {
    ModelRig rig;
    const auto model = rig.make();
    model->loadSettings();
    for (auto _ : state) {
        SettingsWindow window(*model, model.live(), model.parts());
        window.show();
        paint(window);
        state.PauseTiming();
        window.hide();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstOpen)->Unit(benchmark::kMillisecond);

void BM_ShowAgain(benchmark::State& state) {
    ModelRig rig;
    const auto model = rig.make();
    model->loadSettings();
    SettingsWindow window(*model, model.live(), model.parts());
    window.show();
    paint(window);
    for (auto _ : state) {
        state.PauseTiming();
        window.hide();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        window.show();
        paint(window);
    }
}
BENCHMARK(BM_ShowAgain)->Unit(benchmark::kMillisecond);

void BM_StatsFirstVisit(benchmark::State& state) {
    ModelRig rig;
    const auto model = rig.make();
    model->loadSettings();
    Usage usage;
    for (int day = 0; day < 100; ++day)
        for (const char* name : {"aiFix", "copy", "search", "custom", "snippet", "upper"})
            usage.record(name, rig.clock.now() - std::chrono::hours(24 * day));
    model->setUsage(usage);
    for (auto _ : state) {
        state.PauseTiming();
        model->setSettingsPage(QStringLiteral("general"));
        auto window = std::make_unique<SettingsWindow>(*model, model.live(), model.parts());
        window->show();
        paint(*window);
        state.ResumeTiming();
        model->setSettingsPage(QStringLiteral("stats"));
        window->refresh();
        paint(*window);
        state.PauseTiming();
        window.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StatsFirstVisit)->Unit(benchmark::kMillisecond);

// The refresh of the General page after a setting changed (the store's write not counted).
void BM_ModelUpdate(benchmark::State& state) {
    ModelRig rig;
    const auto model = rig.make();
    model->loadSettings();
    SettingsWindow window(*model, model.live(), model.parts());
    window.show();
    paint(window);
    bool on = false;
    for (auto _ : state) {
        state.PauseTiming();
        model->setLearnFavourites(on = !on);
        state.ResumeTiming();
        window.refresh();
    }
}
BENCHMARK(BM_ModelUpdate)->Unit(benchmark::kMicrosecond);

void BM_Keystroke(benchmark::State& state) {
    QWidget window;
    auto* field = new Kit::DarkField(QStringLiteral("Vault"), QStringLiteral("Vault"), false, &window);
    field->resize(400, 32);
    QString bound;
    QObject::connect(field, &QLineEdit::textEdited, [&](const QString& text) { bound = text; });
    window.show();
    field->setFocus();
    paint(window);
    int n = 0;
    for (auto _ : state) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QApplication::sendEvent(field, &press);
        field->repaint();
        if (++n % 200 == 0) field->clear();
    }
    benchmark::DoNotOptimize(bound);
}
BENCHMARK(BM_Keystroke)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    return offscreenBenchmarkMain(argc, argv);
}
