// The result rows on the offscreen platform: one render of a long answer of 20,000
// characters while it streams (its text grows at every render, or is new at every render),
// as prose and as one unbroken token, with and without painting; a finished answer redrawn
// with its word diff; the clipboard panel with nine clips, four of them screenshots, and
// the decoding of one screenshot's thumbnail (done off the main thread).
#include <QApplication>
#include <QImage>
#include <QLayout>
#include <QPainter>

#include <benchmark/benchmark.h>

#include "OffscreenMain.h"

#include "../tests/app/ModelFakes.h"
#include "../tests/app/TestSupport.h"
#include "bar/ClipPanel.h"
#include "bar/ResultRows.h"
#include "look/Look.h"

namespace {

QString prose(qsizetype size) {
    const QString sentence = QStringLiteral("The quick brown fox jumps over the lazy dog, then it naps. ");
    QString text;
    while (text.size() < size)
        text += sentence;
    text.truncate(size);
    return text;
}

QString token(qsizetype size) {
    QString text;
    for (qsizetype i = 0; i < size; ++i)
        text += QChar(char16_t(u'A' + i % 26));
    return text;
}

struct Bench {
    ModelRig rig;
    TestApp m = rig.make();
    ResultRows rows{{m.bar(), m.bar().actions(), m.bar().runs(), rig.pasteboard, rig.cue}, nullptr};
    Bench() {
        Look::readSettingsFrom(&rig.store);
        m.bar().show(QStringLiteral("the text the answer replaces"), {400, 300});
        rows.show();
    }
    ~Bench() { Look::readSettingsFrom(nullptr); }
    // One render: the rows drawn from the state, then laid out as the panel would.
    void render(const BarState& state, QImage* paintInto) {
        rows.draw(state);
        rows.layout()->activate();
        if (paintInto) {
            QPainter painter(paintInto);
            rows.render(&painter);
        }
    }
};

ResultRow answer(QString value, std::optional<QString> diffFrom = std::nullopt) {
    ResultRow row;
    row.label = QStringLiteral("Fix grammar");
    row.value = std::move(value);
    row.canInsert = true;
    row.multiline = true;
    row.diffFrom = std::move(diffFrom);
    return row;
}

// `fresh`: every render brings a text that differs from its first character on (the worst
// case: the whole box is laid out again); otherwise a new piece is appended, as a stream does.
void streaming(benchmark::State& run, const QString& text, bool fresh, bool paint) {
    Bench b;
    BarState state = *b.m.bar().state();
    state.streaming = true;
    state.results = {answer(text)};
    QImage image(600, 400, QImage::Format_ARGB32_Premultiplied);
    int n = 0;
    for (auto _ : run) {
        QString& value = state.results.front().value;
        value = text.left(text.size() - 64 + (++n % 64));
        if (fresh) value[0] = QChar(char16_t(u'A' + n % 26));
        b.render(state, paint ? &image : nullptr);
    }
}

void BM_StreamingProse(benchmark::State& run) {
    streaming(run, prose(20000), run.range(0), run.range(1));
}
BENCHMARK(BM_StreamingProse)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"fresh", "painted"})
    ->Unit(benchmark::kMillisecond);

void BM_StreamingToken(benchmark::State& run) {
    streaming(run, token(20000), run.range(0), run.range(1));
}
BENCHMARK(BM_StreamingToken)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"fresh", "painted"})
    ->Unit(benchmark::kMillisecond);

// Redrawing a finished answer whose diff shows: the pair is compared once, then kept.
void BM_FinishedWithDiff(benchmark::State& run) {
    Bench b;
    BarState state = *b.m.bar().state();
    state.showDiff = true;
    const QString from = prose(20000);
    QString to = from;
    to.replace(QStringLiteral("lazy"), QStringLiteral("sleepy"));
    state.results = {answer(to, from)};
    b.render(state, nullptr);
    for (auto _ : run)
        b.render(state, nullptr);
}
BENCHMARK(BM_FinishedWithDiff)->Unit(benchmark::kMillisecond);

// The clipboard panel redrawn while the user types: thumbnails are decoded once per clip.
void BM_ClipPanel(benchmark::State& run) {
    Bench b;
    std::vector<Clip> clips;
    for (int i = 0; i < 9; ++i)
        clips.push_back(Clip{QString::fromStdString(Records::newUuid()),
                             i % 2 ? std::nullopt : std::optional(prose(100000 + i)),
                             i % 2 ? std::optional(pngOf(1920, 1080)) : std::nullopt, i < 2,
                             Instants::fromUnixSeconds(1'780'000'000 - i)});
    b.m->setClips(clips);
    ClipPanel panel({*b.m, b.m.bar(), b.m.clipboardHistory()}, nullptr);
    panel.show();
    const BarState state = *b.m.bar().state();
    panel.draw(state);
    while (panel.decoding())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    for (auto _ : run) {
        panel.draw(state);
        panel.layout()->activate();
    }
}
BENCHMARK(BM_ClipPanel)->Unit(benchmark::kMillisecond);

void BM_ThumbnailOfAScreenshot(benchmark::State& run) {
    const QByteArray data = pngOf(1920, 1080, Qt::darkCyan);
    for (auto _ : run)
        benchmark::DoNotOptimize(ClipPanel::thumbnail(data, 2));
}
BENCHMARK(BM_ThumbnailOfAScreenshot)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return offscreenBenchmarkMain(argc, argv);
}
