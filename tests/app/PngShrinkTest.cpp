// The stored form of a copied PNG, made row by row: the same picture as a whole decode
// and Qt's smooth scale gives, for every kind of PNG, with its colour profile, and the
// cases it leaves to Qt (interlaced, damaged, too large) decided as Qt decides them.
#include <gtest/gtest.h>

#include <png.h>

#include <QBuffer>
#include <QColorSpace>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QRandomGenerator>

#include <cmath>
#include <vector>

#include "CraftedPictures.h"
#include "features/ClipCapture.h"
#include "features/PngShrink.h"

namespace {

// Goes through Qt's own PNG writer, so the file has the layout Qt chooses. Tests that need a given
// row filter or interlacing use written() instead.
QByteArray pngOf(const QImage& image) {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    writer.setQuality(100); // stored, so the test spends no time compressing
    writer.write(image);
    return data;
}

// No format name is passed, so the reader detects the type from the bytes. A failed decode comes
// back as a null image of size 0x0, which the size checks in the tests then catch.
QImage read(const QByteArray& data) {
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    return QImageReader(&buffer).read();
}

// Gradients, noise, hard edges and, with alpha, transparent bands of a loud colour.
QImage picture(int w, int h, QImage::Format format) {
    QImage image(w, h, QImage::Format_ARGB32);
    // The constant seed gives the same noise on every call and every run, so a difference between
    // two results never comes from the source picture.
    QRandomGenerator rng(7);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // Blocks of 37 by 23 pixels alternate between 30 and 200: at (37, 0) the sum is 1 and
            // gives 200, at (37, 23) it is 2 and gives 30.
            const int edge = (x / 37 + y / 23) % 2 ? 200 : 30;
            // Bands 50 pixels wide repeat in threes: x 0 to 49 is transparent, 50 to 99 opaque,
            // and 100 to 149 rises with y. With h = 1300 the last row gets 1299 * 255 / 1300 =
            // 254.
            const int alpha = (x / 50) % 3 == 0 ? 0 : (x / 50) % 3 == 1 ? 255 : (y * 255 / h);
            // Transparent pixels hold magenta on purpose. A scaler that averages colours without
            // weighting them by alpha would bleed it into the opaque neighbours, and the
            // comparison would show it.
            line[x] =
                alpha == 0 ? qRgba(255, 0, 255, 0) : qRgba(x * 255 / w, edge, int(rng.bounded(256)), alpha);
        }
    }
    // RGB32 has no alpha to keep, so there the transparent bands turn into solid magenta with hard
    // edges.
    return image.convertToFormat(format);
}

// A whole decode in 8-bit channels, alpha premultiplied, then Qt's smooth scale. (Scaled
// before the conversion, Qt keeps a palette picture's nearest pixels and gives 16-bit
// pixels of low alpha an alpha of 1.)
QImage reference(const QByteArray& png, QSize size) {
    QImage whole = read(png);
    // Both choices are 32-bit layouts, which is what lets compare() read the rows as QRgb.
    const QImage::Format format =
        whole.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    return whole.convertToFormat(format).scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// Two measures, because each misses what the other finds: the worst value shows a single bad
// pixel, the mean shows a slight drift over the whole picture that stays within the limit for one
// pixel.
struct Difference {
    int worst = 0;
    double mean = 0;
};

// Walks the size of a and reads b at the same places, so both must have the same size and the same
// 32-bit format. The caller asserts the size and converts the format first.
Difference compare(const QImage& a, const QImage& b) {
    Difference d;
    double total = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* la = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* lb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            for (int shift : {0, 8, 16, 24}) {
                // Shifts 0, 8, 16 and 24 pick blue, green, red and alpha. The int casts come
                // before the subtraction, since unsigned values would wrap when b is the larger.
                const int e = std::abs(int((la[x] >> shift) & 255) - int((lb[x] >> shift) & 255));
                d.worst = std::max(d.worst, e);
                total += e;
            }
    }
    // Starting the product with 4.0 keeps it in floating point. The mean is per channel, not per
    // pixel: 1200 by 750 pixels are divided by 3.6 million.
    d.mean = total / (4.0 * a.width() * a.height());
    return d;
}

// Written by libpng with the filters and interlacing asked for, which Qt does not offer.
QByteArray written(const QImage& image, int interlace, int filters = PNG_ALL_FILTERS) {
    const bool alpha = image.hasAlphaChannel();
    // These two formats keep their bytes in the order R, G, B and A on every machine, which is the
    // order PNG rows use. The 32-bit QRgb formats depend on the byte order of the processor.
    const QImage packed = image.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    // Rows are handed over by number from packed, which stays alive until the function returns.
    return CraftedPictures::png({image.width(), image.height(), 8,
                                 alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, interlace, filters},
                                [&](int y) { return packed.constScanLine(y); });
}

} // namespace

// Each picture is checked twice: the bytes must equal what ClipCapture::png gives, which ties the
// two entry points together, and the decoded pixels must lie close to reference(). The expected
// sizes bring the longer side to 1200 and keep the proportions: 1300 * 1200 / 2500 = 624, and 1250
// * 1200 / 1900 = 789.47 gives 789. A picture already within the limit is not enlarged.
TEST(PngShrink, EveryKindOfPngIsStoredAsTheWholeDecodeAndSmoothScaleWouldStoreIt) {
    struct Case {
        const char* name;
        QSize in, out;
        QImage::Format format;
    };
    for (const Case& c : {Case{"colour", {2400, 1500}, {1200, 750}, QImage::Format_RGB32},
                          Case{"alpha", {2500, 1300}, {1200, 624}, QImage::Format_ARGB32},
                          Case{"grey", {1300, 2600}, {600, 1200}, QImage::Format_Grayscale8},
                          Case{"16 bits", {1900, 1250}, {1200, 789}, QImage::Format_RGBA64},
                          Case{"palette", {2000, 1000}, {1200, 600}, QImage::Format_Indexed8},
                          Case{"small, kept at its size", {640, 400}, {640, 400}, QImage::Format_RGB32}}) {
        SCOPED_TRACE(c.name);
        // Going through RGB32 first drops the alpha, so the palette holds opaque colours only.
        // Threshold dithering is asked for in place of the default error diffusion.
        const QImage source = c.format == QImage::Format_Indexed8
                                  ? picture(c.in.width(), c.in.height(), QImage::Format_RGB32)
                                        .convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither)
                                  : picture(c.in.width(), c.in.height(), c.format);
        const QByteArray png = pngOf(source);
        const auto made = PngShrink::shrink(png, ClipCapture::kMaxSide, ClipCapture::kAllocationLimitMB);
        // Must be an assertion, as the lines below dereference the result.
        ASSERT_TRUE(made) << "taken by the row-by-row road";
        EXPECT_EQ(*made, *ClipCapture::png(png, ClipCapture::kMaxSide)) << "the road the capture takes";
        const QImage stored = read(*made);
        ASSERT_EQ(stored.size(), c.out);
        EXPECT_EQ(stored.hasAlphaChannel(), source.hasAlphaChannel());
        const QImage want = reference(png, c.out);
        // Brings the stored picture to the layout of the reference, alpha premultiplied where
        // there is any, so that equal channels mean equal colours.
        const Difference d = compare(stored.convertToFormat(want.format()), want);
        // With no scaling PNG is lossless, so nothing may differ. A scaled picture may be off by
        // up to 4 of 255 in a channel, which leaves room for different rounding.
        EXPECT_LE(d.worst, c.in == c.out ? 0 : 4) << "in any channel of any pixel";
        // The comparison is strict, so the limit for an unscaled picture has to lie above 0 for an
        // exact match to pass.
        EXPECT_LT(d.mean, c.in == c.out ? 0.01 : 0.3);
    }
}

// Scaling in proportion would lose the short side: 1 * 1200 / 5000 is 0.24 and 3 * 1200 / 4000 is
// 0.9, yet each must come out as 1.
TEST(PngShrink, ThinPicturesKeepAPixelAndTheColourProfileIsKept) {
    for (const auto& [in, out] : std::vector<std::pair<QSize, QSize>>{
             {{5000, 1}, {1200, 1}}, {{1, 3000}, {1, 1200}}, {{4000, 3}, {1200, 1}}}) {
        QImage image(in, QImage::Format_RGB32);
        // With one colour everywhere any weighted average gives that colour again, so the pixel
        // can be compared exactly even after scaling.
        image.fill(QColor(10, 120, 200));
        const auto made = ClipCapture::png(pngOf(image), ClipCapture::kMaxSide);
        ASSERT_TRUE(made);
        const QImage stored = read(*made);
        EXPECT_EQ(stored.size(), out);
        EXPECT_EQ(stored.pixel(0, 0), qRgb(10, 120, 200));
    }
    // Wider than the limit, so the profile has to survive the making of a new, smaller file and
    // not just a copy of the bytes.
    QImage wide = picture(2400, 600, QImage::Format_RGB32);
    // Only tags the picture with the profile; the pixel values stay as they are.
    wide.setColorSpace(QColorSpace::DisplayP3);
    const QImage stored = read(*ClipCapture::png(pngOf(wide), ClipCapture::kMaxSide));
    EXPECT_EQ(stored.colorSpace(), QColorSpace(QColorSpace::DisplayP3));
}

TEST(PngShrink, WhatTheRowRoadLeavesIsDecidedByQt) {
    const QImage source = picture(2400, 1200, QImage::Format_RGB32);
    // Interlaced: declined, and stored by the whole decode.
    const QByteArray adam7 = written(source, PNG_INTERLACE_ADAM7);
    // An empty result from shrink() means declined, not failed: the next call shows that
    // ClipCapture::png still stores the same bytes.
    EXPECT_FALSE(PngShrink::shrink(adam7, ClipCapture::kMaxSide, ClipCapture::kAllocationLimitMB));
    const auto stored = ClipCapture::png(adam7, ClipCapture::kMaxSide);
    ASSERT_TRUE(stored);
    EXPECT_EQ(read(*stored).size(), QSize(1200, 600));

    // Cut short or damaged anywhere: nothing stored, as Qt refuses it too.
    const QByteArray whole = pngOf(source);
    QByteArray damaged = whole;
    // Counts from the first IDAT tag, so the changed byte lies well past the header, among the
    // image data.
    const qsizetype at = damaged.indexOf("IDAT") + 5000;
    // An XOR with a non-zero value changes the byte whatever it was, and the length stays the
    // same, so only the content can give the damage away. The array whole keeps its bytes, because
    // QByteArray copies on write.
    damaged[at] = char(damaged[at] ^ 0x55);
    // A PNG ends with a 12-byte IEND chunk: length, type and checksum of 4 bytes each. Taking 6
    // bytes off cuts into its type while every pixel is still there, so reading all the rows is
    // not enough to accept a file.
    for (const QByteArray& bad : {whole.left(whole.size() / 2), whole.left(whole.size() - 6), damaged}) {
        EXPECT_FALSE(PngShrink::shrink(bad, ClipCapture::kMaxSide, ClipCapture::kAllocationLimitMB));
        EXPECT_FALSE(ClipCapture::png(bad, ClipCapture::kMaxSide));
    }
    // Not a PNG at all.
    EXPECT_FALSE(
        PngShrink::shrink(QByteArray("GIF89a"), ClipCapture::kMaxSide, ClipCapture::kAllocationLimitMB));
}

// Filters only change how a row is encoded, not its pixels, so the results must match byte for
// byte. The width of 1500 is above the limit, so the rows also pass through the scaling.
TEST(PngShrink, EveryRowFilterGivesTheSamePicture) {
    for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32}) {
        const QImage source = picture(1500, 700, format);
        // Leaves the filter argument at its default, which allows all filters; this result is the
        // yardstick for the single filters below.
        const auto adaptive = ClipCapture::png(written(source, PNG_INTERLACE_NONE), ClipCapture::kMaxSide);
        ASSERT_TRUE(adaptive);
        // Up, average and Paeth predict a row from the one above it, so an error in one row would
        // spread to the rows below.
        for (const int filter :
             {PNG_FILTER_NONE, PNG_FILTER_SUB, PNG_FILTER_UP, PNG_FILTER_AVG, PNG_FILTER_PAETH}) {
            const auto stored =
                ClipCapture::png(written(source, PNG_INTERLACE_NONE, filter), ClipCapture::kMaxSide);
            ASSERT_TRUE(stored) << filter;
            EXPECT_EQ(*stored, *adaptive)
                << "filter " << filter << (format == QImage::Format_ARGB32 ? " with alpha" : "");
        }
    }
}
