// The bar controller on the offscreen platform with the real recogniser and spelling:
// show() for a 2 KB and a 10 MB plain-text selection, and render() of a shown bar.
#include <QApplication>

#include <benchmark/benchmark.h>

#include "OffscreenMain.h"

#include "../tests/app/ModelFakes.h"
#include "desktop/Cld2Language.h"
#include "desktop/EnchantSpellChecker.h"
#include "desktop/ReaderLanguages.h"

namespace {

// Member order matters: spelling is built from recognizer, and m comes last so that it is
// destroyed first, while the services it was given still exist.
struct Bar {
    ModelRig rig;
    Cld2Language recognizer;
    EnchantSpellChecker spelling{recognizer, {"en-US"}};
    TestApp m;
    Bar() {
        rig.workspace.front = FrontApp{QStringLiteral("org.gnome.TextEditor"), 1};
        // The two real services replace the rig's before TestApp is built from the set; m is
        // therefore assigned here, not initialised.
        Services s = rig.platform();
        s.recognizer = &recognizer;
        s.spelling = &spelling;
        s.readerLanguages = {"en-US"};
        m = TestApp(s);
    }
};

// The length counts UTF-16 units, which equal UTF-8 bytes for this ASCII text. Whole sentences of
// 68 are added, then cut: for 2048, 31 sentences make 2108 and the last one ends at "The quic".
QString prose(qsizetype bytes) {
    const QString sentence =
        QStringLiteral("The quick brown fox jumps over the lazy dog, and then it runs awya. ");
    QString text;
    text.reserve(bytes);
    while (text.size() < bytes)
        text += sentence;
    text.truncate(bytes);
    return text;
}

void BM_Show(benchmark::State& state) {
    Bar bar;
    const QString text = prose(state.range(0));
    for (auto _ : state)
        bar.m.bar().show(text, {400, 300}, QRectF(300, 310, 200, 16));
    benchmark::DoNotOptimize(bar.m.bar().state());
}
BENCHMARK(BM_Show)->Arg(2 * 1024)->Arg(10 * 1024 * 1024)->Unit(benchmark::kMillisecond);

void BM_Render(benchmark::State& state) {
    Bar bar;
    // Shown once outside the timing, so the loop measures repeated renders of an unchanged
    // selection.
    bar.m.bar().show(prose(2 * 1024), {400, 300});
    for (auto _ : state)
        bar.m.bar().render();
}
BENCHMARK(BM_Render)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return offscreenBenchmarkMain(argc, argv);
}
