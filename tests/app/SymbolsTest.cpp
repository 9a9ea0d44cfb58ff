// Every symbol the bar, its panels, the alert card, the toast, the menu and the settings
// window draw resolves to an icon, and icons are drawn in the colour asked for.
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cstdlib>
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

namespace {

// The runs of ink along one row of an icon drawn 64 pixels square.
int inkRuns(const QImage& icon, int y, int fromX = 0, int toX = 64) {
    int runs = 0;
    bool inside = false;
    for (int x = fromX; x < toX; ++x) {
        const bool ink = icon.pixelColor(x, y).alpha() > 128;
        if (ink && !inside) ++runs;
        inside = ink;
    }
    return runs;
}

bool inkIn(const QImage& icon, const QRect& box) {
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            if (icon.pixelColor(x, y).alpha() > 128) return true;
    return false;
}

} // namespace

// The permission card's hand is raised open (four fingers up), not pointing; the undo
// toast's arrow turns back to the left, it is no reload circle.
TEST(SymbolsTest, TheHandIsRaisedAndTheArrowIsAUTurn) {
    const QImage hand =
        Symbols::image("hand.raised.fill", 64, Qt::black).convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(inkRuns(hand, 20), 4) << "four raised fingers across the upper part";
    EXPECT_EQ(inkRuns(hand, 44), 1) << "one palm below them";

    const QImage turn =
        Symbols::image("arrow.uturn.backward", 64, Qt::black).convertToFormat(QImage::Format_ARGB32);
    EXPECT_FALSE(inkIn(turn, QRect(0, 44, 20, 20))) << "a circle would close at the bottom left";
    EXPECT_TRUE(inkIn(turn, QRect(0, 16, 12, 16))) << "the head points left";
    EXPECT_EQ(inkRuns(turn, 36, 32, 64), 1) << "the turn on the right";
    if (const char* out = std::getenv("BRISEL_SYMBOL_SHOTS")) {
        hand.save(QString::fromUtf8(out) + "/hand.png");
        turn.save(QString::fromUtf8(out) + "/uturn.png");
    }
}
