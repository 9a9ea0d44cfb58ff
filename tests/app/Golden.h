#pragma once
// Rendered images against the golden images in tests/fixtures/golden/. BRISEL_UPDATE_GOLDENS=1
// writes the goldens anew.

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

// Antialiased edges and blurs differ in the last bits between rasterisers.
inline constexpr int kGoldenChannelTolerance = 4;
inline constexpr double kGoldenDifferingShare = 0.01;

// The share of pixels with a channel further than the tolerance from the other image's.
inline double differingShare(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return 1.0;
    const QImage x = a.convertToFormat(QImage::Format_ARGB32), y = b.convertToFormat(QImage::Format_ARGB32);
    int differing = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
            const int d = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                    std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
            if (d > kGoldenChannelTolerance) ++differing;
        }
    return double(differing) / (x.width() * x.height());
}

// `name` is the path below the golden folder, without ".png".
inline void expectGolden(const QImage& image, const QString& name) {
    const QString golden = QStringLiteral(BRISEL_FIXTURES "/golden/") + name + QStringLiteral(".png");
    if (qgetenv("BRISEL_UPDATE_GOLDENS") == "1") {
        QDir().mkpath(QFileInfo(golden).path());
        ASSERT_TRUE(image.save(golden));
        return;
    }
    const QImage expected(golden);
    ASSERT_FALSE(expected.isNull()) << "no golden " << golden.toStdString();
    const double share = differingShare(image, expected);
    if (share > kGoldenDifferingShare) {
        QTemporaryDir keep(QDir::tempPath() + QStringLiteral("/brisel-golden-XXXXXX"));
        keep.setAutoRemove(false);
        const QString kept = keep.path() + QLatin1Char('/') + QFileInfo(golden).fileName();
        image.save(kept);
        ADD_FAILURE() << name.toStdString() << ": " << share * 100 << "% of the pixels differ; kept in "
                      << kept.toStdString();
    }
}
