// The clipboard history and screen text: a copied 4000 x 3000 picture captured (time, the
// growth of the peak memory, image reads), a search typed key by key over 130 clips that
// hold 20 MB of text, and three lines of screen text recognised from the end of the drag.
#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include "../tests/app/ModelFakes.h"
#include "BenchSupport.h"
#include "features/ClipCapture.h"
#include "features/ClipboardHistory.h"
#include "features/ScreenText.h"
#include "features/Tesseract.h"
#include "look/Fonts.h"

namespace {

// Of every thread: the capture runs on the pool, and part of it on a thread of its own.
double cpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// A photograph-like picture: gradients with noise, which PNG does not shrink much.
QByteArray photo(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    auto* rng = QRandomGenerator::global();
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < w; ++x)
            line[x] = qRgb((x * 255 / w + int(rng->bounded(24))) & 255, (y * 255 / h) & 255,
                           int(rng->bounded(40)) + 100);
    }
    return ClipCapture::png(image, 4000).value_or(QByteArray());
}

// Made in a process of its own, so that drawing it does not count towards our peak.
QByteArray madeElsewhere(const char* kind) {
    QTemporaryDir dir;
    const QString path = dir.filePath("picture.png");
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("BENCH_PICTURE", QString::fromLatin1(kind) + ":" + path);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {});
    child.waitForFinished(120'000);
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// A screenshot-like picture: flat panels and lines of text.
QByteArray screenshot(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor(245, 245, 245));
    QPainter p(&image);
    for (int y = 0; y < h; y += 300)
        p.fillRect(0, y, w, 40, QColor(40, 60, 90));
    p.setFont(Fonts::make(14, QFont::Normal));
    for (int y = 60; y < h; y += 22)
        p.drawText(20, y, QStringLiteral("The quarterly numbers and the notes of the meeting %1").arg(y));
    p.end();
    return ClipCapture::png(image, 4000).value_or(QByteArray());
}

void BM_CaptureLargePicture(benchmark::State& state, const char* kind) {
    ModelRig rig;
    auto m = rig.make();
    const QByteArray png = madeElsewhere(kind);
    const long before = BenchSupport::peakKB();
    int reads = 0;
    double cpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        PasteItem item;
        // A fresh picture each time, or it is the same clip again.
        QByteArray data = png;
        data.append(char(reads));
        item.entries = {{QStringLiteral("image/png"), data},
                        {QStringLiteral("image/bmp"), QByteArray(16, 'x')},
                        {QStringLiteral("image/jpeg"), QByteArray(16, 'x')}};
        rig.offers.reads.clear();
        rig.pasteboard.own({item});
        const double start = cpuMs();
        state.ResumeTiming();
        QCoro::waitFor(m.clipboardHistory().checkClipboard());
        cpu += cpuMs() - start;
        reads = int(rig.offers.reads.size());
    }
    state.counters["cpuMsPerCapture"] = cpu / double(state.iterations());
    state.counters["peakGrowthMB"] = double(BenchSupport::peakKB() - before) / 1024.0;
    state.counters["imageReads"] = reads;
    state.counters["pngMB"] = double(png.size()) / (1 << 20);
}
BENCHMARK_CAPTURE(BM_CaptureLargePicture, photo, "photo")->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_CaptureLargePicture, screenshot, "screenshot")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

void BM_StoredForm(benchmark::State& state, const char* kind) {
    const QByteArray png = madeElsewhere(kind);
    for (auto _ : state)
        benchmark::DoNotOptimize(ClipCapture::png(png, ClipCapture::kMaxSide));
}
BENCHMARK_CAPTURE(BM_StoredForm, photo, "photo")->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_StoredForm, screenshot, "screenshot")->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SearchPerKey(benchmark::State& state) {
    std::vector<Clip> clips;
    const QString words = QStringLiteral("Straße invoice meeting notes about the quarterly numbers ");
    for (int i = 0; i < 130; ++i) {
        Clip c;
        c.id = QString::fromStdString(Records::newUuid());
        QString text;
        while (text.size() < 160'000)
            text += words;
        c.text = text + QString::number(i);
        clips.push_back(std::move(c));
    }
    ClipboardHistory::Folds folds;
    (void)ClipboardHistory::shownClips(clips, QStringLiteral("q"), &folds); // the first key folds once
    const QString typed = QStringLiteral("quarterly numbers 12");
    int key = 0;
    for (auto _ : state) {
        key = key % typed.size() + 1;
        benchmark::DoNotOptimize(ClipboardHistory::shownClips(clips, typed.left(key), &folds));
    }
    state.counters["textMB"] = 130.0 * 160'000 * 2 / (1 << 20);
}
BENCHMARK(BM_SearchPerKey)->Unit(benchmark::kMillisecond);

void BM_RecogniseThreeLines(benchmark::State& state) {
    if (!Tesseract::program()) {
        state.SkipWithError("no tesseract command");
        return;
    }
    QImage image(560, 130, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setFont(Fonts::make(18, QFont::Normal));
    p.drawText(QPoint(16, 34), QStringLiteral("Invoice 4471 is due Friday"));
    p.drawText(QPoint(16, 66), QStringLiteral("Please call Dana back"));
    p.drawText(QPoint(16, 98), QStringLiteral("about the second floor"));
    p.end();
    for (auto _ : state) {
        const QStringList installed = QCoro::waitFor(Tesseract::installedLanguages());
        const QStringList langs = ScreenText::languages(installed, {"en"});
        const auto out = QCoro::waitFor(Tesseract::read(ScreenText::prepare(image), langs));
        benchmark::DoNotOptimize(out ? ScreenText::recognised(*out) : std::nullopt);
    }
}
BENCHMARK(BM_RecogniseThreeLines)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (const QString job = qEnvironmentVariable("BENCH_PICTURE"); !job.isEmpty()) {
        const QString kind = job.section(':', 0, 0), path = job.section(':', 1);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(kind == "photo" ? photo(4000, 3000) : screenshot(4000, 3000));
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
