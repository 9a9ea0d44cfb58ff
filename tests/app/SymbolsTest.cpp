// Every symbol the bar, its panels, the alert card, the toast, the menu and the settings
// window draw resolves to an icon, and icons are drawn in the colour asked for.
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "actions/Action.h"
#include "look/Symbols.h"

namespace {

// The symbols named outside the action catalogue.
const char* const kViewSymbols[] = {
    // AI panel, alert card, undo toast, result rows, clipboard panel, pin chip, sessions.
    "sparkles", "arrow.right.circle", "star.fill", "hand.raised.fill", "xmark", "checkmark.circle.fill",
    "arrow.uturn.backward", "arrow.turn.down.right", "magnifyingglass", "pin", "pin.fill", "terminal",
    // Menu sessions.
    "circle.dotted", "exclamationmark.circle", "checkmark.circle",
    // Settings sidebar and provider cards.
    "gearshape.fill", "paintbrush.fill", "square.grid.2x2.fill", "doc.on.clipboard.fill", "terminal.fill",
    "chart.bar.fill", "lock.shield.fill", "ladybug.fill", "info.circle.fill", "person.crop.circle.fill",
    "key.fill"};

std::set<std::string> allSymbols() {
    std::set<std::string> names(std::begin(kViewSymbols), std::end(kViewSymbols));
    for (const Action action : Action::allCases())
        names.emplace(action.symbol());
    return names;
}

TEST(SymbolsTest, EveryNamedSymbolResolves) {
    const std::set<std::string> names = allSymbols();
    EXPECT_GE(names.size(), 60u);
    for (const std::string& name : names) {
        EXPECT_TRUE(Symbols::has(name)) << name;
        const std::optional<QByteArray> svg = Symbols::svg(name);
        ASSERT_TRUE(svg) << name;
        EXPECT_TRUE(svg->contains("<svg")) << name;
    }
}

TEST(SymbolsTest, UnknownNamesHaveNoIcon) {
    for (const char* name : {"", "no.such.symbol", "Safari", "safari.svg", "../fonts/Inter-Regular.otf"}) {
        EXPECT_FALSE(Symbols::has(name)) << name;
        EXPECT_TRUE(Symbols::image(name, 16, Qt::black).isNull()) << name;
    }
}

// Drawn pixels carry the tint and nothing else; a symbol leaves some pixels empty and
// covers others.
TEST(SymbolsTest, IconsAreTintedAndNotBlank) {
    const QColor tint = QColor::fromRgbF(0.25f, 0.8f, 0.45f);
    for (const std::string& name : allSymbols()) {
        SCOPED_TRACE(name);
        const QImage icon = Symbols::image(name, 16, tint, 2.0).convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(icon.size(), QSize(32, 32));
        int covered = 0, empty = 0, wrong = 0;
        for (int y = 0; y < icon.height(); ++y) {
            for (int x = 0; x < icon.width(); ++x) {
                const QColor pixel = icon.pixelColor(x, y);
                if (pixel.alpha() == 0) ++empty;
                if (pixel.alpha() == 255) {
                    ++covered;
                    if (std::abs(pixel.red() - tint.red()) > 1 ||
                        std::abs(pixel.green() - tint.green()) > 1 ||
                        std::abs(pixel.blue() - tint.blue()) > 1)
                        ++wrong;
                }
            }
        }
        EXPECT_GT(covered, 20);
        EXPECT_GT(empty, 100);
        EXPECT_EQ(wrong, 0);
    }
}

TEST(SymbolsTest, PaintSnapsToWholePixels) {
    auto draw = [](QPointF at) {
        QImage canvas(40, 40, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::transparent);
        QPainter painter(&canvas);
        Symbols::paint(painter, QRectF(at, QSizeF(12, 12)), "xmark", Qt::white);
        return canvas;
    };
    const QImage snapped = draw({10, 10});
    EXPECT_EQ(draw({10.3, 9.8}), snapped);
    EXPECT_NE(draw({11, 10}), snapped);
}

} // namespace
