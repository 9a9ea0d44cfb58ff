// The logo drawn at a few sizes in both styles against golden images, its geometry, and
// the icon engine that serves every size. BRISEL_UPDATE_GOLDENS=1 writes the goldens anew.
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QResource>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <cstdlib>

#include "Golden.h"
#include "look/Logo.h"

namespace {

using Style = Logo::Style;

QColor at(const QImage& image, int x, int y) {
    return QColor::fromRgba(image.convertToFormat(QImage::Format_ARGB32).pixel(x, y));
}

} // namespace

TEST(Logo, MatchesTheGoldensAtSeveralSizes) {
    for (const auto& [style, word] : {std::pair{Style::paper, "paper"}, std::pair{Style::mono, "mono"}})
        for (const int size : {16, 32, 128, 512}) {
            const QImage image = Logo::image(style, size);
            ASSERT_EQ(image.size(), QSize(size, size));
            Golden::expectMatches(image, QStringLiteral("logo-%1-%2").arg(word).arg(size));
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
        EXPECT_LE(Golden::differingShare(image, Logo::image(Style::mono, n)), Golden::kDifferingShare) << n;
    }
}

TEST(Logo, EachSizeAndStyleIsDrawnOnceAndShared) {
    // The blurred shadows are the cost: a size asked for again is the picture drawn before.
    for (const Style style : {Style::mono, Style::paper}) {
        const QImage first = Logo::image(style, 40);
        EXPECT_EQ(Logo::image(style, 40).cacheKey(), first.cacheKey());
        EXPECT_NE(Logo::image(style, 41).cacheKey(), first.cacheKey());
    }
    EXPECT_NE(Logo::image(Style::mono, 40).cacheKey(), Logo::image(Style::paper, 40).cacheKey());
    // A caller that paints on its copy leaves the shared one as drawn.
    QImage copy = Logo::image(Style::mono, 40);
    copy.fill(Qt::red);
    EXPECT_NE(Logo::image(Style::mono, 40).pixelColor(0, 0), QColor(Qt::red));
}

TEST(Logo, ThePicturesDrawnAtBuildTimeAreTheDrawingsAtEveryListedSize) {
    for (const Style style : {Style::paper, Style::mono}) {
        for (const int n : Logo::kSizes) {
            const QImage shipped = Logo::shipped(style, n);
            ASSERT_EQ(shipped.size(), QSize(n, n)) << n << ": no picture shipped";
            EXPECT_EQ(shipped, Logo::drawn(style, n)) << n;
            EXPECT_EQ(Logo::image(style, n), shipped) << n;
            EXPECT_EQ(QResource(QStringLiteral(":/brisel/logo/%1-%2.argb")
                                    .arg(style == Style::paper ? "paper" : "mono")
                                    .arg(n))
                          .data(),
                      shipped.constBits())
                << n << ": read where the program maps it";
        }
        // A size not listed is drawn when it is asked for.
        EXPECT_TRUE(Logo::shipped(style, 300).isNull());
        EXPECT_EQ(Logo::image(style, 300), Logo::drawn(style, 300));
    }
}

TEST(Logo, WritesTheIconThemeFolders) {
    QTemporaryDir root;
    ASSERT_EQ(Logo::writeTheme(root.path(), Style::mono), QString());
    for (const int n : Logo::kSizes) {
        const QImage image(QStringLiteral("%1/%2x%2/apps/brisel.png").arg(root.path()).arg(n));
        EXPECT_EQ(image.size(), QSize(n, n)) << n;
    }
    // The scalable icon beside them reads as the same picture.
    QSvgRenderer svg(QStringLiteral("%1/scalable/apps/brisel.svg").arg(root.path()));
    ASSERT_TRUE(svg.isValid());
    for (const Style style : {Style::mono, Style::paper}) {
        QSvgRenderer drawn(Logo::svg(style));
        ASSERT_TRUE(drawn.isValid());
        QImage fromSvg(256, 256, QImage::Format_ARGB32_Premultiplied);
        fromSvg.fill(Qt::transparent);
        {
            QPainter p(&fromSvg);
            drawn.render(&p);
        }
        const QImage png = Logo::drawn(style, 256);
        double off = 0;
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) {
                const QRgb a = fromSvg.pixel(x, y), b = png.pixel(x, y);
                off += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
                       std::abs(qBlue(a) - qBlue(b)) + std::abs(qAlpha(a) - qAlpha(b));
            }
        EXPECT_LT(off / (256.0 * 256 * 4), 4.0) << "style " << int(style);
    }
    EXPECT_FALSE(Logo::writeTheme(QStringLiteral("/proc/brisel-no"), Style::mono).isEmpty());
}

TEST(Logo, TheTrayGlyphIsTheMarkAloneInThePanelsForeground) {
    for (const QColor ink : {Logo::trayInk(true), Logo::trayInk(false), QColor(200, 120, 40)}) {
        const QImage glyph = Logo::trayImage(ink, 22);
        ASSERT_EQ(glyph.size(), QSize(22, 22));
        int inked = 0;
        for (int y = 0; y < 22; ++y)
            for (int x = 0; x < 22; ++x) {
                const QColor c = at(glyph, x, y);
                if (c.alpha() < 250) continue;
                ++inked;
                EXPECT_EQ(c.rgb(), ink.rgb()) << ink.name().toStdString() << " at " << x << "," << y;
            }
        // The mark spans most of the square and leaves its corners clear: no tile behind it.
        EXPECT_GT(inked, 22 * 22 / 10);
        EXPECT_EQ(at(glyph, 1, 1).alpha(), 0);
        EXPECT_EQ(at(glyph, 20, 20).alpha(), 0);
        EXPECT_EQ(Logo::trayIcon(ink).pixmap(QSize(22, 22)).toImage().convertToFormat(QImage::Format_ARGB32),
                  glyph.convertToFormat(QImage::Format_ARGB32));
    }
    EXPECT_EQ(Logo::trayInk(true), QColor(24, 24, 27));
    EXPECT_EQ(Logo::trayInk(false), QColor(Qt::white));
}

TEST(Logo, TheTrayInkFollowsTheTrayThenThePanelThenThePalette) {
    const QColor dark = Logo::trayInk(true), white = Logo::trayInk(false);
    struct Case {
        const char* name;
        std::optional<QColor> asked, panel;
        bool lightPalette;
        QColor ink;
    };
    const Case cases[] = {
        {"the tray's colour over everything", QColor(250, 200, 0), QColor(15, 15, 15), true,
         QColor(250, 200, 0)},
        {"a dark panel under a light theme", std::nullopt, QColor(15, 15, 15), true, white},
        {"a light panel under a dark theme", std::nullopt, QColor(240, 240, 240), false, dark},
        {"a middle grey: the ink that stands out more", std::nullopt, QColor(128, 128, 128), false, dark},
        {"a deep blue panel", std::nullopt, QColor(20, 40, 120), true, white},
        {"nothing known, a light theme", std::nullopt, std::nullopt, true, dark},
        {"nothing known, a dark theme", std::nullopt, std::nullopt, false, white},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Logo::trayInk(c.asked, c.panel, c.lightPalette), c.ink);
        // Whatever panel, the chosen ink reads on it.
        if (c.panel && !c.asked) {
            EXPECT_GE(Logo::contrast(c.ink, *c.panel), 3.0);
        }
    }
    EXPECT_NEAR(Logo::contrast(Qt::black, Qt::white), 21.0, 0.01);
    EXPECT_NEAR(Logo::contrast(QColor(24, 24, 27), QColor(15, 15, 15)), 1.08, 0.01);
    EXPECT_DOUBLE_EQ(Logo::contrast(Qt::red, Qt::red), 1.0);
}

TEST(Logo, ThePanelIsReadWhereTheGlyphLeavesTheIconClear) {
    // The icon on screen: the panel's colour with the glyph drawn over it in the wrong ink.
    const QColor panel(15, 15, 15);
    for (const int side : {22, 32}) {
        SCOPED_TRACE(side);
        const QImage glyph = Logo::trayImage(Logo::trayInk(true), side);
        QImage shot(side, side, QImage::Format_RGB32);
        shot.fill(panel);
        {
            QPainter p(&shot);
            p.drawImage(0, 0, Logo::trayImage(QColor(250, 250, 250), side));
        }
        const std::optional<QColor> found = Logo::panelBehind(shot, glyph);
        ASSERT_TRUE(found);
        EXPECT_EQ(*found, panel);
    }
    // Nothing clear to read, or pictures that do not match.
    QImage full(22, 22, QImage::Format_ARGB32);
    full.fill(Qt::black);
    EXPECT_FALSE(Logo::panelBehind(full, full));
    EXPECT_FALSE(Logo::panelBehind(full, Logo::trayImage(Qt::white, 16)));
    EXPECT_FALSE(Logo::panelBehind(QImage(), QImage()));
}
