// Where the floating panel goes for a point, a selection to avoid and a screen.
#include "desktop/PanelPlacement.h"

#include <gtest/gtest.h>

namespace {

// A 1600 x 1000 screen whose top 30 pixels are a panel of the desktop.
const QRectF visible(0, 30, 1600, 970);

// frame centres the panel on x at the point (800 - 100 = 700) and tries above it first, then flips
// below, then clamps 4 inside the screen. The order matters: a flipped panel can still be pushed
// back up by the bottom limit.
TEST(PanelPlacement, PlacesBesideThePointOrTheSelectionInsideTheVisibleFrame) {
    struct Case {
        const char* name;
        QSizeF size;
        QPointF point;
        // When empty, the point alone places the panel. A selection that is too tall gives the
        // same result as an empty one.
        std::optional<QRectF> avoid;
        std::optional<QRectF> screen;
        QRectF expected;
    };
    const QSizeF bar(200, 40);
    // Above a point y is 130 - 16 - 40 = 74. For the point at 60 that gives 4, over the top of 30,
    // so the panel goes to 60 + 24 = 84. At 86 it gives exactly 30, which does not flip but is
    // clamped to 34.
    const Case cases[] = {
        {"lower edge 16 above a point 100 below the top", bar, {800, 130}, {}, visible, {700, 74, 200, 40}},
        {"flips to 24 below a point 30 below the top", bar, {800, 60}, {}, visible, {700, 84, 200, 40}},
        {"exactly touching the top does not flip, then keeps 4 away",
         bar,
         {800, 86},
         {},
         visible,
         {700, 34, 200, 40}},
        {"8 above a 20 tall selection",
         bar,
         {750, 320},
         QRectF(700, 300, 100, 20),
         visible,
         {650, 252, 200, 40}},
        {"8 below a selection too close to the top",
         bar,
         {750, 70},
         QRectF(700, 50, 100, 20),
         visible,
         {650, 78, 200, 40}},
        {"a selection 240 tall is not avoided: the point decides",
         bar,
         {750, 540},
         QRectF(700, 300, 100, 240),
         visible,
         {650, 484, 200, 40}},
        {"4 from the left edge", bar, {10, 500}, {}, visible, {4, 444, 200, 40}},
        {"4 from the right edge", bar, {1595, 500}, {}, visible, {1396, 444, 200, 40}},
        {"flipped below the point, then 4 above the bottom edge",
         {200, 950},
         {800, 100},
         {},
         visible,
         {700, 46, 200, 950}},
        {"taller than the screen: the top edge wins",
         {200, 2000},
         {800, 500},
         {},
         visible,
         {700, 34, 200, 2000}},
        {"wider than the screen: the right limit wins",
         {2000, 40},
         {800, 500},
         {},
         visible,
         {-404, 444, 2000, 40}},
        {"no screen: not clamped", bar, {10, 10}, {}, {}, {-90, -46, 200, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PanelPlacement::frame(c.size, c.point, c.avoid, c.screen), c.expected);
    }
}

// screenAt tries the point, then the pointer, then the primary. Several rows give a primary or
// pointer that disagrees with the expected screen, so a wrong order of these steps shows.
TEST(PanelPlacement, FindsTheScreenUnderAPoint) {
    // The two screens share the edge x = 1600, where the tie between them is decided.
    const std::vector<QRectF> two{{0, 0, 1600, 1000}, {1600, 0, 1280, 1024}};
    struct Case {
        const char* name;
        std::vector<QRectF> screens;
        QPointF point, pointer;
        std::optional<size_t> primary, expected;
    };
    // The point is matched against frames grown by one pixel, so -1 and 1600 both belong to the
    // first screen and 1601 to the second. The pointer is matched without growing: its 1600 is
    // already the second screen's.
    const Case cases[] = {
        {"on the second screen", two, {2000, 500}, {0, 0}, 0, 1},
        {"on the border: the first in order", two, {1600, 500}, {2000, 0}, 1, 0},
        {"one past the edge still counts", two, {-1, 500}, {2000, 0}, 1, 0},
        {"one pixel into the second screen is the second's", two, {1601, 500}, {0, 0}, 0, 1},
        {"the row below the grown frame is off it",
         {{0, 0, 1600, 1000}},
         {800, 1001},
         {800, 1001},
         std::nullopt,
         std::nullopt},
        {"the pointer on the first column of the second screen", two, {9000, 9000}, {1600, 10}, 0, 1},
        {"off every screen: the pointer's", two, {9000, 9000}, {2000, 10}, 0, 1},
        {"neither: the primary", two, {9000, 9000}, {9000, 9000}, 1, 1},
        {"no screens", {}, {0, 0}, {0, 0}, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PanelPlacement::screenAt(c.screens, c.point, c.pointer, c.primary), c.expected);
    }
}

} // namespace
