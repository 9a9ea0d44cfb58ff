#pragma once
// Comparing a rendered image with its golden file under tests/fixtures/golden/, with the
// look's tolerance: a pixel differs when a channel is off by more than 4, and at most 1 %
// of the pixels may differ (font rasterisers differ in the last bits of antialiased
// edges). BRISEL_UPDATE_GOLDENS=1 writes the goldens anew; a failing image is kept in a
// fresh folder under the temporary folder and named.

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace Golden {

inline constexpr int kChannelTolerance = 4;
inline constexpr double kDifferingShare = 0.01;

// The share of pixels that differ; 1 for images of different sizes.
inline double differingShare(const QImage& a, const QImage& b) {
    if (a.size() != b.size() || a.isNull()) return 1.0;
    const QImage x = a.convertToFormat(QImage::Format_ARGB32), y = b.convertToFormat(QImage::Format_ARGB32);
    qint64 differing = 0;
    for (int row = 0; row < x.height(); ++row) {
        const QRgb* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const QRgb* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col)
            if (std::max({std::abs(qRed(p[col]) - qRed(q[col])), std::abs(qGreen(p[col]) - qGreen(q[col])),
                          std::abs(qBlue(p[col]) - qBlue(q[col])),
                          std::abs(qAlpha(p[col]) - qAlpha(q[col]))}) > kChannelTolerance)
                ++differing;
    }
    return double(differing) / (double(x.width()) * x.height());
}

// `name` is the path below the golden folder without ".png", such as "snapshot/dark/text".
inline void expectMatches(const QImage& image, const QString& name) {
    const QString golden = QStringLiteral(BRISEL_FIXTURES "/golden/") + name + QStringLiteral(".png");
    if (qgetenv("BRISEL_UPDATE_GOLDENS") == "1") {
        QDir().mkpath(QFileInfo(golden).path());
        ASSERT_TRUE(image.save(golden)) << golden.toStdString();
        return;
    }
    const QImage expected(golden);
    ASSERT_FALSE(expected.isNull()) << "no golden " << golden.toStdString()
                                    << " (write it with BRISEL_UPDATE_GOLDENS=1)";
    const double share = differingShare(image, expected);
    if (share > kDifferingShare) {
        QTemporaryDir keep(QDir::tempPath() + QStringLiteral("/brisel-golden-XXXXXX"));
        keep.setAutoRemove(false);
        const QString actual = keep.path() + QLatin1Char('/') + QFileInfo(golden).fileName();
        image.save(actual);
        ADD_FAILURE() << name.toStdString() << ": " << image.width() << "x" << image.height() << " against "
                      << expected.width() << "x" << expected.height() << ", " << share * 100
                      << "% of the pixels differ; rendered image kept in " << actual.toStdString();
    }
}

} // namespace Golden
