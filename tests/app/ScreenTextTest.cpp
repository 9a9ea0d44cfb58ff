// Screen text headless: the picture prepared for the recogniser, the languages asked for,
// the text taken from its output, the Tesseract runner (real, failing and hanging), and one
// capture at a time.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>

#include "ModelFakes.h"
#include "TestSupport.h"
#include "look/Fonts.h"
#include "features/ScreenCapture.h"
#include "features/ScreenText.h"
#include "features/Tesseract.h"

namespace {

int meanGrey(const QImage& grey) {
    qint64 sum = 0;
    for (int y = 0; y < grey.height(); ++y)
        for (int x = 0; x < grey.width(); ++x) sum += qGray(grey.pixel(x, y));
    return int(sum / (qint64(grey.width()) * grey.height()));
}

// Two lines in the embedded font, as a screen shows them.
QImage rendered(const QStringList& lines, QColor text, QColor back) {
    QImage image(520, 90, QImage::Format_RGB32);
    image.fill(back);
    QPainter p(&image);
    p.setFont(Fonts::make(18, QFont::Normal));
    p.setPen(text);
    for (int i = 0; i < lines.size(); ++i) p.drawText(QPoint(16, 34 + i * 32), lines[i]);
    return image;
}

// A tesseract of our own first on PATH.
struct FakeTesseract {
    QTemporaryDir dir;
    std::unique_ptr<EnvVar> path;
    explicit FakeTesseract(const QByteArray& body) {
        QFile f(dir.filePath("tesseract"));
        f.open(QIODevice::WriteOnly);
        f.write("#!/bin/sh\n" + body);
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        path = std::make_unique<EnvVar>("PATH", dir.path().toUtf8() + ":" + qgetenv("PATH"));
    }
};

} // namespace

TEST(ScreenText, PicturesAreMadeGreyDarkOnLightAndLarger) {
    const QImage light = rendered({"Light"}, Qt::black, Qt::white);
    const QImage dark = rendered({"Dark"}, QColor(230, 230, 230), QColor(30, 30, 40));
    const QImage l = ScreenText::prepare(light), d = ScreenText::prepare(dark);
    EXPECT_EQ(l.format(), QImage::Format_Grayscale8);
    EXPECT_GT(meanGrey(l), 128);
    EXPECT_GT(meanGrey(d), 128) << "a dark picture is inverted";
    EXPECT_EQ(l.size(), light.size() * 3) << "small text grows, at most three times";
    QImage big(3000, 2000, QImage::Format_RGB32);
    big.fill(Qt::white);
    EXPECT_EQ(ScreenText::prepare(big).size(), big.size()) << "never made smaller";
    EXPECT_TRUE(ScreenText::prepare(QImage()).isNull());
}

TEST(ScreenText, LanguagesFollowTheReader) {
    struct Case {
        QStringList installed;
        std::vector<std::string> reader;
        QStringList want;
    };
    const std::vector<Case> cases = {
        {{"eng", "osd"}, {"en"}, {"eng"}},
        {{"deu", "eng", "fra", "osd"}, {"de-CH", "fr", "en"}, {"deu", "fra", "eng"}},
        {{"deu", "eng"}, {"pt-BR"}, {"eng"}},
        {{"osd", "spa"}, {"de"}, {"spa"}},
        {{"osd"}, {"en"}, {}},
        {{"chi_sim", "eng"}, {"zh-Hans"}, {"chi_sim"}},
    };
    for (const Case& c : cases) EXPECT_EQ(ScreenText::languages(c.installed, c.reader), c.want) << c.want.join('+').toStdString();
}

TEST(ScreenText, RecognisedTextIsItsLinesJoinedAndTrimmed) {
    EXPECT_EQ(ScreenText::recognised("  Hello world\n\nSecond line \n\f"), QString("Hello world\nSecond line"));
    EXPECT_EQ(ScreenText::recognised(" \n\f\n"), std::nullopt);
}

TEST(ScreenText, TesseractReadsTwoLinesLightAndDark) {
    if (!Tesseract::program()) GTEST_SKIP() << "no tesseract command (package tesseract-ocr)";
    const QStringList installed = finished(Tesseract::installedLanguages());
    if (!installed.contains("eng")) GTEST_SKIP() << "no English data (package tesseract-ocr-eng)";
    const QStringList lines = {"Meeting moved to Thursday 3pm", "Room 4B, second floor"};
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
        FakeTesseract fake("cat >/dev/null; echo partial; exit 1\n");
        EXPECT_EQ(finished(Tesseract::read(picture, {"eng"})), std::nullopt);
    }
    {
        FakeTesseract fake("exec sleep 60\n");
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(finished(Tesseract::read(picture, {"eng"}, std::chrono::milliseconds(300))), std::nullopt);
        EXPECT_LT(clock.elapsed(), 20000) << "the watchdog ended it";
    }
    {
        FakeTesseract fake("cat >/dev/null; printf 'read off\\nthe screen\\n\\f'\n");
        EXPECT_EQ(finished(Tesseract::read(picture, {"eng"})), QString("read off\nthe screen\n\f"));
    }
}

TEST(ScreenText, OneCaptureAtATimeAndACancelShowsNothing) {
    FakeTesseract fake("exit 0\n");
    ModelRig rig;
    auto m = rig.make();
    rig.mouse.at = {300, 200};
    ScreenCapture& capture = ScreenCapture::of(*m);
    EXPECT_EQ(&capture, &ScreenCapture::of(*m));

    int picks = 0;
    bool release = false;
    std::optional<QImage> region;
    capture.setPicker([&]() -> QCoro::Task<std::optional<QImage>> {
        ++picks;
        while (!release) {
            Wake wake;
            wake.after(std::chrono::milliseconds(5));
            co_await wake.next();
        }
        co_return region;
    });
    QImage seen;
    capture.setReader([&](QImage picture) -> QCoro::Task<std::optional<QString>> {
        seen = picture;
        co_return QStringLiteral("two\nlines");
    });

    // Cancelled: no bar, no use counted.
    m->bar().captureScreenText();
    m->bar().captureScreenText();
    EXPECT_EQ(picks, 1) << "a second hot key while one runs";
    release = true;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !capture.running(); }, 20000));
    EXPECT_FALSE(m->bar().state());
    EXPECT_TRUE(m->usage().days.empty());

    // A region: its text shows in the bar at the pointer, and the use counts.
    region = QImage(40, 20, QImage::Format_RGB32);
    m->bar().captureScreenText();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m->bar().state().has_value(); }, 20000));
    EXPECT_EQ(m->bar().state()->text, "two\nlines");
    EXPECT_EQ(seen.size(), QSize(40, 20));
    EXPECT_EQ(m->bar().anchor(), QPointF(300, 200));
    ASSERT_EQ(m->usage().days.size(), 1u);
    EXPECT_EQ(m->usage().days.begin()->second.at("screenText"), 1);
}
