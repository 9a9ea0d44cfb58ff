// Screen text headless: the picture prepared for the recogniser, the languages asked for,
// the text taken from its output, the Tesseract runner (real, failing and hanging), and one
// capture at a time.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "BarRig.h"
#include "ModelFakes.h"
#include "TestSupport.h"
#include "features/ScreenCapture.h"
#include "features/ScreenText.h"
#include "features/Tesseract.h"
#include "look/Fonts.h"

namespace {

// Nearest-rank percentile, with `p` from 0 to 1. The values come in as a copy, so sorting leaves
// the caller's order alone. With three values and p = 0.5 the index is int(0.5 * 2 + 0.5) = 1, the
// middle one; with four it is int(0.5 * 3 + 0.5) = 2, the upper of the two middle ones. No values
// give 0.
double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0
                          : values[std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5))];
}

// The picture must hold at least one pixel, since the sum is divided by the pixel count.
int meanGrey(const QImage& grey) {
    qint64 sum = 0;
    for (int y = 0; y < grey.height(); ++y)
        for (int x = 0; x < grey.width(); ++x)
            sum += qGray(grey.pixel(x, y));
    return int(sum / (qint64(grey.width()) * grey.height()));
}

// Lines in the embedded font, as a screen shows them, `size` pixels high.
QImage rendered(const QStringList& lines, QColor text, QColor back, int size = 18) {
    // Whole-number line pitch that grows with the font: 18 gives 32, 26 gives 46, 8 gives 14.
    const int step = size * 16 / 9;
    // The width depends on the font size alone (18 gives 522 pixels), so a line too long for 29
    // times the size is cut off at the right edge.
    QImage image(size * 29, 20 + step * int(lines.size()), QImage::Format_RGB32);
    image.fill(back);
    QPainter p(&image);
    p.setFont(Fonts::make(size, QFont::Normal));
    p.setPen(text);
    // A point given to drawText is the baseline, not the top, so the size is added to the margin:
    // at 18 pixels the baselines lie at 28, 60 and so on.
    for (int i = 0; i < lines.size(); ++i)
        p.drawText(QPoint(size, 10 + size + i * step), lines[i]);
    return image;
}

// A tesseract of our own first on PATH.
struct FakeTesseract {
    // Declared before `path`, so it is destroyed after it: the directory outlives the PATH entry
    // object that names it.
    QTemporaryDir dir;
    std::unique_ptr<EnvVar> path;
    // `body` is the shell script after its first line; it decides what the program prints and how
    // it exits.
    explicit FakeTesseract(const QByteArray& body) {
        QFile f(dir.filePath("tesseract"));
        f.open(QIODevice::WriteOnly);
        f.write("#!/bin/sh\n" + body);
        // Closing writes the script out in full, and Linux refuses to run a file that is still
        // open for writing.
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The old PATH stays behind the new directory, so the scripts still find cat and sleep.
        path = std::make_unique<EnvVar>("PATH", dir.path().toUtf8() + ":" + qgetenv("PATH"));
    }
};

} // namespace

TEST(ScreenText, PicturesAreMadeGreyDarkOnLightAndLargerOnlyWhenTheirLinesAreSmall) {
    const QImage light = rendered({"Light"}, Qt::black, Qt::white);
    // The background covers most of the picture, so its mean grey starts far below 128 and only
    // inverting brings it above.
    const QImage dark = rendered({"Dark"}, QColor(230, 230, 230), QColor(30, 30, 40));
    const QImage l = ScreenText::prepare(light), d = ScreenText::prepare(dark);
    EXPECT_EQ(l.format(), QImage::Format_Grayscale8);
    EXPECT_GT(meanGrey(l), 128);
    EXPECT_GT(meanGrey(d), 128) << "a dark picture is inverted";

    const QStringList lines = {"Meeting moved to Thursday 3pm", "Room 4B, second floor", "Bring the plans"};
    struct Case {
        int size;
        double low, high; // the scale wanted
    };
    // An 8 pixel font must be enlarged exactly three times, 10 may land anywhere from two to
    // three, and from 16 up the picture keeps its size.
    for (const Case& c : {Case{8, 3.0, 3.0}, Case{10, 2.0, 3.0}, Case{16, 1.0, 1.0}, Case{26, 1.0, 1.0},
                          Case{40, 1.0, 1.0}}) {
        const QImage picture = rendered(lines, Qt::black, Qt::white, c.size);
        // The scale is read back from the widths: the 8 pixel picture is 232 wide, so its prepared
        // one should be 696.
        const double scale = double(ScreenText::prepare(picture).width()) / picture.width();
        // The slack of 0.01 absorbs the rounding of the new width to whole pixels.
        EXPECT_GE(scale, c.low - 0.01) << c.size << " px";
        EXPECT_LE(scale, c.high + 0.01) << c.size << " px";
    }
    QImage blank(3000, 2000, QImage::Format_RGB32);
    blank.fill(Qt::white);
    EXPECT_EQ(ScreenText::prepare(blank).size(), blank.size()) << "nothing to read: left as it is";
    EXPECT_FALSE(ScreenText::lineHeight(ScreenText::prepare(blank)));
    EXPECT_TRUE(ScreenText::prepare(QImage()).isNull());
}

TEST(ScreenText, TheGreymapHoldsThePixelsWithoutPadding) {
    QImage grey(3, 2, QImage::Format_Grayscale8); // rows padded to four bytes
    const uchar rows[2][3] = {{0, 128, 255}, {7, 8, 9}};
    // Copied row by row through scanLine, because the fourth byte of each row is padding and one
    // straight copy of six bytes would put the second row in the wrong place.
    for (int y = 0; y < 2; ++y)
        std::memcpy(grey.scanLine(y), rows[y], 3);
    // The length is given because the first pixel is a zero byte, at which a plain C string would
    // end. The header takes 11 bytes and the pixels 6, which makes 17.
    EXPECT_EQ(Tesseract::portableGreymap(grey), QByteArray("P5\n3 2\n255\n\x00\x80\xff\x07\x08\x09", 17));
}

TEST(ScreenText, LanguagesFollowTheReader) {
    struct Case {
        QStringList installed;
        std::vector<std::string> reader;
        QStringList want;
    };
    // The result keeps the reader's order and drops the region, so de-CH finds deu. When nothing
    // matches, eng is taken, or else another installed language; osd never counts as one, so with
    // it alone the list is empty.
    const std::vector<Case> cases = {
        {{"eng", "osd"}, {"en"}, {"eng"}},
        {{"deu", "eng", "fra", "osd"}, {"de-CH", "fr", "en"}, {"deu", "fra", "eng"}},
        {{"deu", "eng"}, {"pt-BR"}, {"eng"}},
        {{"osd", "spa"}, {"de"}, {"spa"}},
        {{"osd"}, {"en"}, {}},
        {{"chi_sim", "eng"}, {"zh-Hans"}, {"chi_sim"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScreenText::languages(c.installed, c.reader), c.want) << c.want.join('+').toStdString();
}

TEST(ScreenText, RecognisedTextIsItsLinesJoinedAndTrimmed) {
    // The form feed is what Tesseract puts at the end of a page; it goes, and so do the blank line
    // and the outer spaces.
    EXPECT_EQ(ScreenText::recognised("  Hello world\n\nSecond line \n\f"),
              QString("Hello world\nSecond line"));
    // Output of nothing but white space is no value rather than an empty string, so callers can
    // tell that nothing was read.
    EXPECT_EQ(ScreenText::recognised(" \n\f\n"), std::nullopt);
}

TEST(ScreenText, TesseractReadsTwoLinesLightAndDark) {
    if (!Tesseract::program()) GTEST_SKIP() << "no tesseract command (package tesseract-ocr)";
    const QStringList installed = finished(Tesseract::installedLanguages());
    if (!installed.contains("eng")) GTEST_SKIP() << "no English data (package tesseract-ocr-eng)";
    const QStringList lines = {"Meeting moved to Thursday 3pm", "Room 4B, second floor"};
    // Black on white, then light grey on near black, so the second pass only reads well if the
    // inverting in prepare works with the real program.
    for (const auto& [text, back] : {std::pair{QColor(Qt::black), QColor(Qt::white)},
                                     std::pair{QColor(220, 220, 220), QColor(35, 38, 45)}}) {
        const QImage picture = ScreenText::prepare(rendered(lines, text, back));
        const auto out = finished(Tesseract::read(picture, {"eng"}));
        ASSERT_TRUE(out);
        EXPECT_EQ(ScreenText::recognised(*out), lines.join('\n')) << out->toStdString();
    }
}

TEST(ScreenText, AFailingOrHangingTesseractGivesNothing) {
    const QImage picture = rendered({"x"}, Qt::black, Qt::white);
    {
        // The script takes in the whole picture first, so the writer meets no broken pipe and the
        // exit status alone decides. What it printed before failing must not come through as text.
        FakeTesseract fake("cat >/dev/null; echo partial; exit 1\n");
        EXPECT_EQ(finished(Tesseract::read(picture, {"eng"})), std::nullopt);
    }
    {
        // With exec the sleep replaces the shell, so ending the process ends the sleep too and
        // leaves no child holding the output open.
        FakeTesseract fake("exec sleep 60\n");
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(finished(Tesseract::read(picture, {"eng"}, std::chrono::milliseconds(300))), std::nullopt);
        // The limit lies far above the 300 ms allowed, for slow machines, yet well below the 60
        // seconds the script would sleep.
        EXPECT_LT(clock.elapsed(), 20000) << "the watchdog ended it";
    }
    {
        // The output comes back raw, final form feed included; tidying it is left to
        // ScreenText::recognised.
        FakeTesseract fake("cat >/dev/null; printf 'read off\\nthe screen\\n\\f'\n");
        EXPECT_EQ(finished(Tesseract::read(picture, {"eng"})), QString("read off\nthe screen\n\f"));
    }
}

TEST(ScreenText, TheLanguagesAreListedOnceARun) {
    QTemporaryDir log;
    const QByteArray calls = log.filePath("calls").toUtf8();
    // Each start adds one line to the log, so the log counts the processes. The heading line
    // printed before the languages must not show up in the list.
    FakeTesseract fake("echo run >> '" + calls +
                       "'\nprintf 'List of available languages (2):\\neng\\nosd\\n'\n");
    EXPECT_EQ(finished(Tesseract::installedLanguages()), (QStringList{"eng", "osd"}));
    EXPECT_EQ(finished(Tesseract::installedLanguages()), (QStringList{"eng", "osd"}));
    QFile f(QString::fromUtf8(calls));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // A single line means the second call was answered without starting the program again.
    EXPECT_EQ(f.readAll(), "run\n");
}

TEST(ScreenText, OneCaptureAtATimeAndACancelShowsNothing) {
    FakeTesseract fake("exit 0\n");
    ModelRig rig;
    auto m = rig.make(App::Options{.screenCapture = true});
    rig.mouse.at = {300, 200};
    ScreenCapture& capture = *m.app().screenCapture();

    int picks = 0;
    bool release = false;
    std::optional<QImage> region;
    // Stands in for the user marking a region: it stays suspended until `release` is set, which
    // keeps the capture running for as long as the test wants. Its captures are references, so the
    // variables above must outlive the capture's use of it.
    capture.setPicker([&]() -> QCoro::Task<std::optional<QImage>> {
        ++picks;
        // Short timed waits hand control back to the event loop; a plain loop would block the test
        // for good.
        while (!release) {
            Wake wake;
            wake.after(std::chrono::milliseconds(5));
            co_await wake.next();
        }
        // An empty `region` is a cancel. The value is read only here, so the test can change it
        // between captures.
        co_return region;
    });
    QImage seen;
    // Keeps the picture it was handed, to show that the marked region reaches the reader, and
    // answers with fixed text.
    capture.setReader([&](QImage picture) -> QCoro::Task<std::optional<QString>> {
        seen = picture;
        co_return QStringLiteral("two\nlines");
    });

    // Cancelled: no bar, no use counted.
    m.bar().captureScreenText();
    m.bar().captureScreenText();
    // Checked without turning the event loop, so the first call must already have reached the
    // picker by the time it returns.
    EXPECT_EQ(picks, 1) << "a second hot key while one runs";
    release = true;
    // The first capture has to be over before the next one starts, or that one would be turned
    // away like the second key press.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !capture.running(); }, 20000));
    EXPECT_FALSE(m.bar().state());
    EXPECT_TRUE(m->usage().days.empty());

    // A region: its text shows in the bar at the pointer, and the use counts.
    region = QImage(40, 20, QImage::Format_RGB32);
    // `release` is still true, so this time the picker returns the region without waiting.
    m.bar().captureScreenText();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.bar().state().has_value(); }, 20000));
    EXPECT_EQ(m.bar().state()->text, "two\nlines");
    EXPECT_EQ(seen.size(), QSize(40, 20));
    EXPECT_EQ(m.bar().anchor(), QPointF(300, 200));
    ASSERT_EQ(m->usage().days.size(), 1u);
    // One, not two: the cancelled capture added nothing to the count.
    EXPECT_EQ(m->usage().days.begin()->second.at("screenText"), 1);
}

// The road's cost against bare tesseract on the same crop (three lines at 26 px), pairs
// alternating; and, as before, the old road (listing the languages, enlarging three times,
// PNG). A figure for the report, never a pass mark: set BRISEL_SCREEN_TEXT_RUNS to run it.
TEST(ScreenText, Figures) {
    // Gives 0 when the variable is unset or not a number, which skips the measurement.
    const int runs = qEnvironmentVariableIntValue("BRISEL_SCREEN_TEXT_RUNS");
    if (runs <= 0) GTEST_SKIP() << "set BRISEL_SCREEN_TEXT_RUNS to measure";
    if (!Tesseract::program()) GTEST_SKIP() << "no tesseract command";
    const QStringList lines = {"Invoice 4471 is due Friday", "Please call Dana back",
                               "Room 4B, second floor"};
    const QImage crop = rendered(lines, Qt::black, Qt::white, 26);
    QTemporaryDir dir;
    const QString png = dir.filePath("crop.png");
    ASSERT_TRUE(crop.save(png));
    // The baseline: one process that reads the saved PNG from disk, with no preparation of ours.
    const auto bare = [&] {
        QProcess p;
        p.start(*Tesseract::program(), {png, "stdout", "-l", "eng"});
        p.waitForFinished(30000);
        return p.readAllStandardOutput();
    };
    // The whole path the app takes, language list included; only the first round can pay for
    // starting the program to list them.
    const auto road = [&] {
        const QStringList langs = finished(Tesseract::installedLanguages());
        const QImage prepared = ScreenText::prepare(crop);
        return finished(Tesseract::read(prepared, ScreenText::languages(langs, {"en"})));
    };
    const auto old = [&] {
        QProcess list;
        list.start(*Tesseract::program(), {"--list-langs"});
        list.waitForFinished(30000);
        QImage grey = crop.convertToFormat(QImage::Format_Grayscale8);
        grey = grey.scaled(grey.size() * 3, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        QByteArray data;
        // The buffer writes into `data` through a pointer, so `data` is declared first and
        // outlives it.
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        // For PNG, quality 100 means the least compression: quick to write but large.
        grey.save(&buffer, "png", 100);
        QProcess p;
        p.start(*Tesseract::program(), {"stdin", "stdout", "-l", "eng"});
        p.waitForStarted(10000);
        p.write(data);
        // Closing the channel marks the end of the picture; without it the program would go on
        // waiting for input until the timeout.
        p.closeWriteChannel();
        p.waitForFinished(30000);
        return p.readAllStandardOutput();
    };
    std::vector<double> bareMs, roadMs, oldMs;
    QElapsedTimer clock;
    std::optional<QString> text;
    // The three ways take turns within each round, so a machine that slows down or warms up
    // affects them alike.
    for (int i = 0; i < runs; ++i) {
        clock.start();
        bare();
        bareMs.push_back(double(clock.nsecsElapsed()) / 1e6);
        clock.start();
        text = road();
        roadMs.push_back(double(clock.nsecsElapsed()) / 1e6);
        clock.start();
        old();
        oldMs.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    // At least one round has run, as fewer were skipped above; this is the text of the last one.
    ASSERT_TRUE(text);
    EXPECT_EQ(ScreenText::recognised(*text), lines.join('\n'));
    // Where enlarging helps: the lines read right as they are and as prepared, by size.
    for (const int size : {7, 8, 9, 10, 11, 13, 15, 17, 21}) {
        const QImage small = rendered(lines, Qt::black, Qt::white, size);
        const QImage grey = small.convertToFormat(QImage::Format_Grayscale8);
        const QImage prepared = ScreenText::prepare(small);
        // Counts the lines that match exactly at their own place. A line lost at the top shifts
        // the others, so they count as wrong too, and a failed read scores 0.
        const auto right = [&](const QImage& picture) {
            const auto out = finished(Tesseract::read(picture, {"eng"}));
            const QStringList got =
                out ? ScreenText::recognised(*out).value_or(QString()).split('\n') : QStringList();
            int n = 0;
            for (qsizetype i = 0; i < lines.size() && i < got.size(); ++i)
                n += got[i] == lines[i];
            return n;
        };
        // A fixed doubling to compare with the scale that prepare picks for itself.
        const QImage twice = grey.scaled(grey.size() * 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        std::fprintf(
            stderr,
            "  %d px (lines %d px): right as they are %d/3, twice as large %d/3, as prepared (x%.2f) %d/3\n",
            size, ScreenText::lineHeight(grey).value_or(0), right(grey), right(twice),
            double(prepared.width()) / small.width(), right(prepared));
    }
    std::fprintf(stderr,
                 "screen text, %d runs, medians: bare tesseract %.1f ms, road %.1f ms (+%.1f), old road %.1f "
                 "ms (+%.1f)\n",
                 runs, percentile(bareMs, 0.5), percentile(roadMs, 0.5),
                 percentile(roadMs, 0.5) - percentile(bareMs, 0.5), percentile(oldMs, 0.5),
                 percentile(oldMs, 0.5) - percentile(bareMs, 0.5));
}

TEST(ScreenText, TheCaptureKeyClearsTheBarAndShowsTheTextReadAtThePointer) {
    struct Case {
        // The name goes into every failure message, since all cases share the same checks.
        const char* name;
        bool barUp;
        std::optional<QString> read;
    };
    const std::vector<Case> cases = {
        {"a bar up goes and the text comes up at the pointer", true, QStringLiteral("Text on the screen")},
        {"without a bar the text comes up all the same", false, QStringLiteral("Text on the screen")},
        {"nothing read: the bar stays gone and none comes", true, std::nullopt},
    };
    for (const Case& c : cases) {
        BarRig rig;
        rig.make();
        // Far from the (10, 10) where the earlier bar is put, so the anchor checked below can only
        // come from the pointer.
        rig.mouse.at = QPoint(321, 123);
        rig.capture.text = c.read;
        if (c.barUp) rig.bar->show(QStringLiteral("earlier"), {10, 10});
        rig.bar->captureScreenText();
        ASSERT_TRUE(QTest::qWaitFor([&] { return rig.capture.cleared.has_value(); }, 2000)) << c.name;
        // The fake notes whether a bar was cleared for the capture, which must be so exactly when
        // one was up.
        EXPECT_EQ(*rig.capture.cleared, c.barUp) << c.name;
        // One more turn of the event loop lets the bar take the text that was read, or learn that
        // there was none.
        QCoreApplication::processEvents();
        // Asserted rather than expected, because the checks below look into the state and there
        // must be one.
        ASSERT_EQ(rig.bar->state().has_value(), c.read.has_value()) << c.name;
        if (!c.read) continue;
        EXPECT_EQ(rig.bar->state()->text, *c.read) << c.name;
        EXPECT_EQ(rig.bar->anchor(), QPointF(321, 123)) << c.name;
    }
}

TEST(ScreenText, WithoutACaptureTheKeyOnlyLogsAndTheBarStays) {
    ModelRig rig;
    // Made with the default options, unlike the capture test above that turns screenCapture on.
    auto m = rig.make();
    m.bar().show(QStringLiteral("kept"), {10, 10});
    m.bar().captureScreenText();
    // Gives anything the key might have queued a chance to run, so a bar that vanished late would
    // be noticed.
    QCoreApplication::processEvents();
    EXPECT_NE(std::find(rig.log.lines.begin(), rig.log.lines.end(),
                        QStringLiteral("Brisel: reading text off the screen is not set up.")),
              rig.log.lines.end());
    ASSERT_TRUE(m.bar().state());
    EXPECT_EQ(m.bar().state()->text, QStringLiteral("kept"));
}
