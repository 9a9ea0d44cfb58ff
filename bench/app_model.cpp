// The model's start and its setters against a settings file with a full history of pinned
// clips (30 clips, 8 of them images) and 100 days of usage.
#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include "OffscreenMain.h"

#include "../tests/app/ModelFakes.h"
#include "model/LiveState.h"
#include "model/Stored.h"

namespace {

// The seed sets the hue and the numbers drawn, so each seed gives different pixels: seed 5 fills
// with hue 200 and draws 5000 to 5039, seed 9 wraps to hue 0.
QByteArray png(int seed) {
    QImage image(320, 200, QImage::Format_RGB32);
    image.fill(QColor::fromHsv(seed * 40 % 360, 200, 220));
    QPainter p(&image);
    for (int i = 0; i < 40; ++i)
        p.drawText(10 + i * 7 % 300, 10 + i * 13 % 190, QString::number(seed * 1000 + i));
    // The painter must let go of the image before it is encoded below.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Fills the rig's settings the way a long-used installation has them.
void fill(ModelRig& rig) {
    std::vector<Clip> pins;
    for (int i = 0; i < 30; ++i) {
        // Clip 0 is the newest and each next one is a minute older; all are pinned.
        Clip c{QString::fromStdString(Records::newUuid()), std::nullopt, std::nullopt, true,
               Instants::fromUnixSeconds(1'780'000'000 - i * 60)};
        // Picks i = 1, 5, 9 and so on up to 29, which makes the eight images; the other 22 clips
        // get 400 copies of one letter.
        if (i % 4 == 1 && i < 32)
            c.image = png(i);
        else
            c.text = QString(400, QChar(u'a' + i % 26));
        pins.push_back(std::move(c));
    }
    Stored::save(rig.store, QStringLiteral("pinnedClips"), Clip::encodeList(pins));
    Usage usage;
    const char* actions[] = {"aiFix", "copy", "search", "aiTranslate", "upper", "custom", "snippet"};
    // Action a is recorded a + 1 times a day: "aiFix" once, "snippet" seven times, 28 a day and
    // 2,800 in all.
    for (int day = 0; day < 100; ++day)
        for (int a = 0; a < 7; ++a)
            for (int n = 0; n <= a; ++n)
                usage.record(actions[a], Instants::fromUnixSeconds(1'780'000'000 - day * 86400));
    Stored::save(rig.store, QStringLiteral("usage"), usage.encode());
    // Comes after both saves, so this model starts from the stored clips and usage; it is dropped
    // at once.
    rig.make(); // every other key written once
}

void BM_StartWithFullHistory(benchmark::State& state) {
    ModelRig rig;
    fill(rig);
    size_t clips = 0;
    for (auto _ : state) {
        // A new store each time: the file is read from disk, as at a real start.
        SettingsStore store(rig.dir.path());
        Services services = rig.platform();
        // The model must use this run's store, not the rig's. The store is declared before the
        // model, so it outlives it.
        services.settings = &store;
        LiveState live(LiveState::read(services));
        BriselModel model(services, live);
        clips = model.clips().size();
        benchmark::DoNotOptimize(clips);
    }
    // Shows in the report how many clips the last model loaded, so a start without the history
    // stands out.
    state.counters["clips"] = double(clips);
}
BENCHMARK(BM_StartWithFullHistory)->Unit(benchmark::kMillisecond);

// The first start of all: every key is written once.
void BM_FirstStart(benchmark::State& state) {
    ModelRig rig;
    for (auto _ : state) {
        state.PauseTiming();
        // Without this, the second run would find the keys that the first one wrote. Removing the
        // file and building the store stay off the clock; tearing down the model at the end of the
        // run is on it.
        QFile::remove(rig.store.filePath());
        SettingsStore store(rig.dir.path());
        Services services = rig.platform();
        services.settings = &store;
        state.ResumeTiming();
        LiveState live(LiveState::read(services));
        BriselModel model(services, live);
        benchmark::DoNotOptimize(model.automatic());
    }
}
BENCHMARK(BM_FirstStart)->Unit(benchmark::kMillisecond);

void BM_SmallSetter(benchmark::State& state) {
    ModelRig rig;
    fill(rig);
    const auto m = rig.make();
    bool on = false;
    for (auto _ : state)
        m->setSounds(on = !on);
    state.counters["settings.json bytes"] = double(QFileInfo(rig.store.filePath()).size());
}
BENCHMARK(BM_SmallSetter)->Unit(benchmark::kMicrosecond);

void BM_PinToggle(benchmark::State& state) {
    ModelRig rig;
    fill(rig);
    const auto m = rig.make();
    for (auto _ : state) {
        // A copy of the whole list, images included, is changed and moved back; the time covers
        // the copy as well as the setter. back() needs the list that fill() stored.
        auto clips = m->clips();
        clips.back().pinned = !clips.back().pinned;
        m->setClips(std::move(clips));
    }
}
BENCHMARK(BM_PinToggle)->Unit(benchmark::kMicrosecond);

void BM_RecordUse(benchmark::State& state) {
    ModelRig rig;
    fill(rig);
    const auto m = rig.make();
    for (auto _ : state) {
        // As with the clips, the time includes copying the 100 days of usage, not just recording
        // one more use.
        Usage usage = m->usage();
        usage.record("aiFix", rig.clock.now());
        m->setUsage(std::move(usage));
    }
}
BENCHMARK(BM_RecordUse)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    // The BENCHMARK lines have registered their functions during static initialisation, before
    // main runs.
    return offscreenBenchmarkMain(argc, argv);
}
