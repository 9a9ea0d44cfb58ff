// The logo drawn at a few sizes in both styles against golden images, its geometry, and
// the icon engine that serves every size. BRISEL_UPDATE_GOLDENS=1 writes the goldens anew.
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "shell/Logo.h"

namespace {

using Style = Logo::Style;

// Antialiased edges and the blur differ in the last bits between rasterisers.
constexpr int kChannelTolerance = 4;
constexpr double kDifferingShare = 0.01;

double differingShare(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return 1.0;
    const QImage x = a.convertToFormat(QImage::Format_ARGB32), y = b.convertToFormat(QImage::Format_ARGB32);
    int differing = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
            const int d = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                    std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
            if (d > kChannelTolerance) ++differing;
        }
    return double(differing) / (x.width() * x.height());
}

void expectGolden(const QImage& image, const QString& name) {
    const QString golden = QStringLiteral(BRISEL_FIXTURES "/golden/") + name + QStringLiteral(".png");
    if (qgetenv("BRISEL_UPDATE_GOLDENS") == "1") {
        QDir().mkpath(QFileInfo(golden).path());
        ASSERT_TRUE(image.save(golden));
        return;
    }
    const QImage expected(golden);
    ASSERT_FALSE(expected.isNull()) << "no golden " << golden.toStdString();
    const double share = differingShare(image, expected);
    if (share > kDifferingShare) {
        QTemporaryDir keep(QDir::tempPath() + QStringLiteral("/brisel-logo-XXXXXX"));
        keep.setAutoRemove(false);
        image.save(keep.path() + QLatin1Char('/') + name + QStringLiteral(".png"));
        ADD_FAILURE() << name.toStdString() << ": " << share * 100 << "% of the pixels differ; kept in "
                      << keep.path().toStdString();
    }
}

QColor at(const QImage& image, int x, int y) {
    return QColor::fromRgba(image.convertToFormat(QImage::Format_ARGB32).pixel(x, y));
}

} // namespace

TEST(Logo, MatchesTheGoldensAtSeveralSizes) {
    for (const auto& [style, word] : {std::pair{Style::paper, "paper"}, std::pair{Style::mono, "mono"}})
        for (const int size : {16, 32, 128, 512}) {
            const QImage image = Logo::image(style, size);
            ASSERT_EQ(image.size(), QSize(size, size));
            expectGolden(image, QStringLiteral("logo-%1-%2").arg(word).arg(size));
        }
}

TEST(Logo, TileMarkAndShadowScaleWithTheCanvas) {
    for (const Style style : {Style::paper, Style::mono}) {
        const QImage image = Logo::image(style, 512);
        // The tile spans 50 to 462 at half the canvas: opaque inside its straight edges.
        EXPECT_EQ(at(image, 256, 52).alpha(), 255);
        EXPECT_EQ(at(image, 52, 256).alpha(), 255);
        // Above the tile nothing is drawn: the shadow falls below it.
        EXPECT_LT(at(image, 256, 30).alpha(), 8);
        const int below = at(image, 256, 470).alpha();
        EXPECT_GT(below, 10) << "a soft shadow under the tile";
        EXPECT_LT(below, 200);
        // The gradient runs from the top colour to the bottom colour; the mark is in the middle.
        const QColor top = at(image, 256, 60), bottom = at(image, 256, 455), mark = at(image, 256, 170);
        if (style == Style::paper) {
            EXPECT_GT(top.lightness(), bottom.lightness());
            EXPECT_LT(mark.lightness(), 40);
        } else {
            EXPECT_GT(top.lightness(), bottom.lightness());
            EXPECT_GT(mark.lightness(), 240);
        }
    }
    // The mark fitted to the whole canvas: the caret's flat top and the lowest square.
    const QRectF bounds = Logo::mark(QRectF(0, 0, 1024, 1024)).boundingRect();
    EXPECT_NEAR(bounds.left(), 253.9, 0.01);
    EXPECT_NEAR(bounds.right(), 770.1, 0.01);
    EXPECT_NEAR(bounds.top(), 1024 - 727.65, 0.01);
    EXPECT_NEAR(bounds.bottom(), 1024 - 272.35, 0.01);
    EXPECT_TRUE(Logo::image(Style::mono, 0).isNull());
}

TEST(Logo, IconListsItsSizesAndDrawsEachCrisp) {
    const QIcon icon = Logo::icon(Style::mono);
    const QList<QSize> sizes = icon.availableSizes();
    EXPECT_TRUE(sizes.contains(QSize(16, 16)));
    EXPECT_TRUE(sizes.contains(QSize(512, 512)));
    for (const int n : {22, 48, 300}) {
        const QImage image = icon.pixmap(QSize(n, n)).toImage();
        ASSERT_EQ(image.size(), QSize(n, n));
        // Drawn at that size, not scaled from another: the same pixels as a direct drawing.
        EXPECT_LE(differingShare(image, Logo::image(Style::mono, n)), kDifferingShare) << n;
    }
}

TEST(Logo, WritesTheIconThemeFolders) {
    QTemporaryDir root;
    ASSERT_EQ(Logo::writeTheme(root.path(), Style::mono), QString());
    for (const int n : Logo::kSizes) {
        const QImage image(QStringLiteral("%1/%2x%2/apps/brisel.png").arg(root.path()).arg(n));
        EXPECT_EQ(image.size(), QSize(n, n)) << n;
    }
    EXPECT_FALSE(Logo::writeTheme(QStringLiteral("/proc/brisel-no"), Style::mono).isEmpty());
}
