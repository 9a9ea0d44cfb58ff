// The clipboard history and screen text: a copied 4000 x 3000 picture captured (time, the
// growth of the peak memory, image reads), small files declaring 8192 x 8192 pictures (the
// peak of their decode), thirty large copies in a row (what stays resident, and how much
// of it the heap holds), a search typed key by key over 130 clips that
// hold 20 MB of text, and three lines of screen text recognised from the end of the drag.
#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <QThreadPool>

#include <cstdio>
#include <malloc.h>
#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include "../tests/app/CraftedPictures.h"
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

// Small files that declare 8192 x 8192, as a hostile owner offers them, and the largest
// of each kind still decoded ("-limit").
QByteArray hostile(const QString& kind) {
    if (kind == "jpeg-progressive-limit") return CraftedPictures::jpegDeclaring(4600, 2900, true);
    if (kind.startsWith("jpeg"))
        return CraftedPictures::jpegDeclaring(8192, 8192, kind == "jpeg-progressive");
    if (kind == "bmp-rle8") return CraftedPictures::rle8Bmp(8192, 8192);
    if (kind == "bmp-rle8-limit") return CraftedPictures::rle8Bmp(3000, 3000);
    // Files whose header understates the picture: an icon directory entry of 16 x 16, a
    // drawing embedding a PNG, a 16-bit PNG at 8 bytes a pixel.
    if (kind == "icon") return CraftedPictures::iconHolding(CraftedPictures::greyRgba(5000, 5000, 8));
    if (kind == "svg")
        return CraftedPictures::svgEmbedding(100, 100, CraftedPictures::greyRgba(5000, 5000, 8));
    if (kind == "png-16-bit") return CraftedPictures::greyRgba(2999, 2999, 16);
    // An interlaced 8-bit RGB PNG of one colour.
    const int side = kind == "png-interlaced-limit" ? 3000 : 8192;
    const std::vector<png_byte> row(size_t(side) * 3, 0x80);
    return CraftedPictures::png({side, side, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_ADAM7},
                                [&](int) { return row.data(); });
}

// In a process of its own, which makes the file, then reports the peak growth of its store.
void BM_HostilePicture(benchmark::State& state, const char* kind) {
    double grewMB = 0, bytes = 0;
    for (auto _ : state) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("BENCH_DECODE", QString::fromLatin1(kind));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {});
        child.waitForFinished(120'000);
        const QList<QByteArray> figures = child.readAllStandardOutput().trimmed().split(' ');
        grewMB = figures.value(0).toDouble();
        bytes = figures.value(1).toDouble();
    }
    state.counters["peakGrowthMB"] = grewMB;
    state.counters["fileBytes"] = bytes;
}
BENCHMARK_CAPTURE(BM_HostilePicture, jpegProgressive, "jpeg-progressive")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_HostilePicture, jpegBaseline, "jpeg-baseline")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_HostilePicture, pngInterlaced, "png-interlaced")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_HostilePicture, bmpRle8, "bmp-rle8")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_HostilePicture, icon, "icon")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_HostilePicture, svg, "svg")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_HostilePicture, png16Bit, "png-16-bit")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_HostilePicture, jpegProgressiveLimit, "jpeg-progressive-limit")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_HostilePicture, pngInterlacedLimit, "png-interlaced-limit")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_HostilePicture, bmpRle8Limit, "bmp-rle8-limit")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// Thirty copies of the given megabytes of text, each a new clip: what stays resident after
// them, and how much of that the heap's live blocks are (the rest is the allocator's).
void BM_ManyLargeCopies(benchmark::State& state) {
    ModelRig rig;
    auto m = rig.make();
    const qsizetype size = qsizetype(state.range(0)) << 20;
    const long before = BenchSupport::residentKB();
    const size_t heldBefore = mallinfo2().uordblks + mallinfo2().hblkhd;
    const long peakBefore = BenchSupport::peakKB();
    for (auto _ : state) {
        for (int i = 0; i < 30; ++i) {
            PasteItem item;
            QByteArray text(size, char('a' + i % 26));
            text[0] = char('0' + i % 10);
            item.entries = {{QStringLiteral("text/plain"), std::move(text)}};
            rig.pasteboard.own({item});
            QCoro::waitFor(m.clipboardHistory().checkClipboard());
        }
    }
    QThreadPool::globalInstance()->waitForDone();
    state.counters["residentGrowthMB"] = double(BenchSupport::residentKB() - before) / 1024.0;
    state.counters["heldGrowthMB"] =
        double(mallinfo2().uordblks + mallinfo2().hblkhd - heldBefore) / (1 << 20);
    state.counters["peakGrowthMB"] = double(BenchSupport::peakKB() - peakBefore) / 1024.0;
    state.counters["clips"] = double(m->clips().size());
}
BENCHMARK(BM_ManyLargeCopies)->Arg(15)->Arg(7)->Unit(benchmark::kMillisecond)->Iterations(1);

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
    if (const QString kind = qEnvironmentVariable("BENCH_DECODE"); !kind.isEmpty()) {
        const QByteArray data = hostile(kind);
        BenchSupport::resetPeak();
        const long before = BenchSupport::residentKB();
        benchmark::DoNotOptimize(ClipCapture::png(data, ClipCapture::kMaxSide));
        std::printf("%.1f %lld\n", double(BenchSupport::sincePeakResetKB() - before) / 1024.0,
                    (long long)data.size());
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
